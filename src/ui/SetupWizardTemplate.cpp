#include "ui/SetupWizardTemplate.h"

#include <Version.h>

#include "search/Search.h"

namespace {

// A button shows "&" as the mark of its access key; the engines' addresses
// are shown as they are.
QString EngineCaption(const QString &name, const QString &prefix)
{
    return name + QStringLiteral("（") + QString(prefix).replace(QLatin1Char('&'), QStringLiteral("&&"))
        + QStringLiteral("）");
}

} // namespace

const DialogTemplate &SetupWizardTemplate()
{
    using K = ControlKind;
    static const DialogTemplate dialog {
        IDD_SETUP_WIZARD,
        QStringLiteral("设置向导 - 伦布拉 - 版本" LUMBRA_VERSION),
        QSize(243, 258),
        QStringLiteral("MS Shell Dlg"),
        8,
        false,
        {
            // id, name, kind, caption, units, tab stop, group, layout, disabled
            { IDOK, "IDOK", K::DefaultPushButton, QStringLiteral("确定"), { 131, 237, 50, 14 }, true, false },
            { IDCANCEL, "IDCANCEL", K::PushButton, QStringLiteral("取消"), { 186, 237, 50, 14 }, true, false },
            { IDC_WIZ_TITLE, "IDC_WIZ_TITLE", K::StaticText, QStringLiteral("设置"), { 7, 7, 46, 24 }, false, true },
            { IDC_HOME_LABEL, "IDC_HOME_LABEL", K::StaticText, QStringLiteral("主页（启动时打开）"), { 7, 36, 79, 14 },
                false, true },
            { IDC_HOME_IE, "IDC_HOME_IE", K::RadioButton,
                QStringLiteral("使用 Internet 选项中设置的主页（Internet Explorer 主页）"), { 7, 56, 224, 10 }, true,
                false },
            { IDC_HOME_CUSTOM, "IDC_HOME_CUSTOM", K::RadioButton, QStringLiteral("自定义"), { 7, 73, 40, 10 }, true,
                false },
            { IDC_HOME_URL, "IDC_HOME_URL", K::EditBox, QString(), { 53, 70, 175, 14 }, true, false, {}, true },
            { IDC_ENGINE_LABEL, "IDC_ENGINE_LABEL", K::StaticText, QStringLiteral("搜索引擎"), { 7, 92, 33, 11 }, false,
                true },
            { IDC_ENGINE_BAIDU, "IDC_ENGINE_BAIDU", K::RadioButton,
                EngineCaption(QStringLiteral("百度"), BaiduSearchPrefix), { 7, 108, 204, 10 }, true, false },
            { IDC_ENGINE_BING, "IDC_ENGINE_BING", K::RadioButton,
                EngineCaption(QStringLiteral("必应"), BingSearchPrefix), { 7, 122, 185, 10 }, true, false },
            { IDC_ENGINE_GOOGLE, "IDC_ENGINE_GOOGLE", K::RadioButton,
                EngineCaption(QStringLiteral("谷歌"), GoogleSearchPrefix), { 7, 135, 196, 10 }, true, false },
            { IDC_ENGINE_SOGOU, "IDC_ENGINE_SOGOU", K::RadioButton,
                EngineCaption(QStringLiteral("搜狗"), SogouSearchPrefix), { 7, 147, 194, 10 }, true, false },
            { IDC_ENGINE_CUSTOM, "IDC_ENGINE_CUSTOM", K::RadioButton, QStringLiteral("自定义（搜索内容在字段后补齐）"),
                { 7, 160, 166, 10 }, true, false },
            { IDC_ENGINE_URL, "IDC_ENGINE_URL", K::EditBox, QString(), { 53, 172, 175, 14 }, true, false, {}, true },
            { IDC_EDIT_CONFIG, "IDC_EDIT_CONFIG", K::PushButton, QStringLiteral("编辑配置文件（高级）"),
                { 7, 196, 135, 35 }, true, false },
            { IDC_CHECK_UPDATE, "IDC_CHECK_UPDATE", K::PushButton, QStringLiteral("检查更新"), { 7, 237, 50, 14 }, true,
                false },
        },
    };
    return dialog;
}

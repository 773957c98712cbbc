#include "ui/MainDialogTemplate.h"

namespace {

constexpr LayoutPercentages kStay { 0, 0, 0, 0 };
constexpr LayoutPercentages kFollowRight { 100, 0, 0, 0 };
constexpr LayoutPercentages kGrowWide { 0, 0, 100, 0 };
constexpr LayoutPercentages kGrowBoth { 0, 0, 100, 100 };
constexpr LayoutPercentages kFollowBottomGrowWide { 0, 100, 100, 0 };

} // namespace

const DialogTemplate &MainDialogTemplate()
{
    using K = ControlKind;
    static const DialogTemplate dialog {
        IDD_MAIN_DIALOG,
        QStringLiteral("伦布拉"),
        QSize(680, 378),
        QStringLiteral("MS Shell Dlg"),
        9,
        true,
        {
            // id, name, kind, caption, units, tab stop, group, layout
            { IDC_GO, "IDC_GO", K::PushButton, QStringLiteral("前往"), { 448, 1, 34, 15 }, true, true, kFollowRight },
            { IDC_BACK, "IDC_BACK", K::PushButton, QStringLiteral("后退"), { 1, 1, 37, 14 }, true, false, kStay },
            { IDC_FORWARD, "IDC_FORWARD", K::PushButton, QStringLiteral("前进"), { 38, 1, 38, 14 }, true, false,
                kStay },
            { IDC_REFRESH, "IDC_REFRESH", K::PushButton, QStringLiteral("刷新"), { 76, 1, 37, 14 }, true, false,
                kStay },
            { IDC_STOP, "IDC_STOP", K::PushButton, QStringLiteral("停止"), { 113, 1, 37, 14 }, true, false, kStay },
            { IDC_ADDRESS, "IDC_ADDRESS", K::EditBox, QString(), { 208, 1, 240, 14 }, true, false, kGrowWide },
            { IDC_BROWSER, "IDC_BROWSER", K::Custom, QString(), { 0, 31, 680, 333 }, true, false, kGrowBoth },
            { IDC_ADDRESS_LABEL, "IDC_ADDRESS_LABEL", K::StaticText, QStringLiteral("地址:"), { 191, 3, 18, 11 }, false,
                false, kStay },
            { IDC_HOME, "IDC_HOME", K::PushButton, QStringLiteral("主页"), { 150, 1, 39, 14 }, true, false, kStay },
            { IDC_SYSTEM_BROWSER, "IDC_SYSTEM_BROWSER", K::PushButton, QStringLiteral("系统浏览器"), { 1, 16, 38, 14 },
                true, false, kStay },
            { IDC_CLEAR_CACHE, "IDC_CLEAR_CACHE", K::PushButton, QStringLiteral("清除缓存"), { 39, 16, 40, 14 }, true,
                false, kStay },
            { IDC_CLEAR_COOKIES, "IDC_CLEAR_COOKIES", K::PushButton, QStringLiteral("清除Cookies"), { 79, 16, 48, 14 },
                true, false, kStay },
            { IDC_INTERNET_OPTIONS, "IDC_INTERNET_OPTIONS", K::PushButton, QStringLiteral("Internet选项"),
                { 127, 16, 50, 14 }, true, false, kStay },
            { IDC_STATUS, "IDC_STATUS", K::StaticText, QStringLiteral("开始导航..."), { 4, 364, 674, 13 }, false, true,
                kFollowBottomGrowWide },
            { IDC_SEARCH_TEXT, "IDC_SEARCH_TEXT", K::EditBox, QString(), { 502, 1, 141, 14 }, true, false,
                kFollowRight },
            { IDC_SEARCH, "IDC_SEARCH", K::PushButton, QStringLiteral("搜索"), { 644, 1, 34, 14 }, true, false,
                kFollowRight },
            { IDC_SEARCH_LABEL, "IDC_SEARCH_LABEL", K::StaticText, QStringLiteral("搜索:"), { 484, 5, 17, 8 }, false,
                true, kFollowRight },
            { IDC_SETTINGS, "IDC_SETTINGS", K::PushButton, QStringLiteral("设置"), { 629, 16, 50, 14 }, true, false,
                kFollowRight },
        },
    };
    return dialog;
}

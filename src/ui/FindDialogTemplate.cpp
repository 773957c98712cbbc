#include "ui/FindDialogTemplate.h"

const DialogTemplate &FindDialogTemplate()
{
    using K = ControlKind;
    static const DialogTemplate dialog {
        IDD_FIND,
        QStringLiteral("查找"),
        QSize(236, 68),
        QStringLiteral("MS Shell Dlg"),
        9,
        false,
        {
            // id, name, kind, caption, units, tab stop, group
            { IDC_FIND_LABEL, "IDC_FIND_LABEL", K::StaticText, QStringLiteral("查找内容:"), { 6, 8, 38, 8 }, false,
                true },
            { IDC_FIND_TEXT, "IDC_FIND_TEXT", K::EditBox, QString(), { 46, 6, 128, 13 }, true, true },
            { IDC_FIND_MATCH_CASE, "IDC_FIND_MATCH_CASE", K::CheckBox, QStringLiteral("区分大小写"), { 6, 38, 64, 12 },
                true, true },
            { IDC_FIND_DIRECTION, "IDC_FIND_DIRECTION", K::GroupBox, QStringLiteral("方向"), { 104, 24, 70, 28 }, false,
                true },
            { IDC_FIND_UP, "IDC_FIND_UP", K::RadioButton, QStringLiteral("向上"), { 110, 36, 30, 12 }, true, true },
            { IDC_FIND_DOWN, "IDC_FIND_DOWN", K::RadioButton, QStringLiteral("向下"), { 140, 36, 30, 12 }, true,
                false },
            { IDOK, "IDOK", K::DefaultPushButton, QStringLiteral("查找下一个"), { 180, 6, 50, 14 }, true, true },
            { IDCANCEL, "IDCANCEL", K::PushButton, QStringLiteral("取消"), { 180, 24, 50, 14 }, true, false },
            { IDC_FIND_RESULT, "IDC_FIND_RESULT", K::StaticText, QString(), { 6, 55, 224, 10 }, false, true },
        },
    };
    return dialog;
}

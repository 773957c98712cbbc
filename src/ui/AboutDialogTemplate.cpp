#include "ui/AboutDialogTemplate.h"

#include <Version.h>

QString AboutMenuText()
{
    return QStringLiteral("关于 Lumbra(&A)...");
}

QString MakerWebSite()
{
    return QStringLiteral("https://corvane.example");
}

const DialogTemplate &AboutDialogTemplate()
{
    using K = ControlKind;
    static const DialogTemplate dialog {
        IDD_ABOUTBOX,
        QStringLiteral("关于伦布拉"),
        QSize(170, 62),
        QStringLiteral("MS Shell Dlg"),
        9,
        false,
        {
            // id, name, kind, caption, units, tab stop, group
            { -1, "IDC_STATIC_ICON", K::StaticIcon, QStringLiteral("IDR_MAINFRAME"), { 14, 14, 20, 20 }, false, false },
            { -1, "IDC_STATIC_VERSION", K::StaticText, QStringLiteral("伦布拉，版本 " LUMBRA_VERSION),
                { 42, 14, 114, 8 }, false, true },
            { -1, "IDC_STATIC_NOTICE", K::StaticText, QStringLiteral("版权所有 © 2026 Corvane"), { 42, 26, 114, 8 },
                false, true },
            { IDOK, "IDOK", K::DefaultPushButton, QStringLiteral("确定"), { 113, 41, 50, 14 }, true, true },
            { IDC_WEBSITE_LINK, "IDC_WEBSITE_LINK", K::Link, QStringLiteral("官方网站"), { 41, 37, 60, 14 }, true,
                false },
        },
        {
            // id, url, url prefix, tooltip, full text tooltip
            { IDC_WEBSITE_LINK, MakerWebSite(), QString(), QString(), false },
        },
    };
    return dialog;
}

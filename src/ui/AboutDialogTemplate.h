// The About box's template, its ids, and the item of the main window's
// window menu that opens it.
#pragma once

#include "ui/DialogTemplate.h"

enum AboutDialogId {
    IDM_ABOUTBOX = 16, // the window-menu command
    IDD_ABOUTBOX = 100,
    IDR_MAINFRAME = 128,
    IDC_WEBSITE_LINK = 1033,
};

// The text of the About item (IDS_ABOUTBOX).
QString AboutMenuText();

// The maker's web site, which the box's link opens.
QString MakerWebSite();

const DialogTemplate &AboutDialogTemplate();

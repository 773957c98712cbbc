// The main window's template: ids, and the table of its controls.
#pragma once

#include "ui/DialogTemplate.h"

enum MainDialogId {
    IDD_MAIN_DIALOG = 102,
    IDC_BROWSER = 1000,
    IDC_ADDRESS = 1001,
    IDC_GO = 1002,
    IDC_BACK = 1003,
    IDC_FORWARD = 1004,
    IDC_REFRESH = 1005,
    IDC_STOP = 1006,
    IDC_HOME = 1007,
    IDC_SYSTEM_BROWSER = 1008,
    IDC_CLEAR_CACHE = 1009,
    IDC_CLEAR_COOKIES = 1010,
    IDC_INTERNET_OPTIONS = 1011,
    IDC_STATUS = 1012,
    IDC_SEARCH_TEXT = 1013,
    IDC_SEARCH = 1014,
    IDC_ADDRESS_LABEL = 1015,
    IDC_SEARCH_LABEL = 1016,
    IDC_SETTINGS = 1032,
};

const DialogTemplate &MainDialogTemplate();

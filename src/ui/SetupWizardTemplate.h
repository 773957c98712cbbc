// The settings wizard's template: ids, and the table of its controls.
#pragma once

#include "ui/DialogTemplate.h"

enum SetupWizardId {
    IDD_SETUP_WIZARD = 131,
    IDC_WIZ_TITLE = 1018,
    IDC_HOME_LABEL = 1021,
    IDC_HOME_IE = 1022,
    IDC_HOME_CUSTOM = 1023,
    IDC_HOME_URL = 1024,
    IDC_ENGINE_LABEL = 1025,
    IDC_ENGINE_BAIDU = 1026,
    IDC_ENGINE_BING = 1027,
    IDC_ENGINE_GOOGLE = 1028,
    IDC_ENGINE_SOGOU = 1029,
    IDC_ENGINE_CUSTOM = 1030,
    IDC_ENGINE_URL = 1031,
    IDC_EDIT_CONFIG = 1034,
    IDC_CHECK_UPDATE = 1035,
};

const DialogTemplate &SetupWizardTemplate();

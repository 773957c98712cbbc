// The find dialog's template and its ids.
#pragma once

#include "ui/DialogTemplate.h"

enum FindDialogId {
    IDD_FIND = 1540,
    IDC_FIND_LABEL = 1101,
    IDC_FIND_TEXT = 1152,
    IDC_FIND_MATCH_CASE = 1041,
    IDC_FIND_DIRECTION = 1072,
    IDC_FIND_UP = 1056,
    IDC_FIND_DOWN = 1057,
    IDC_FIND_RESULT = 1102,
};

const DialogTemplate &FindDialogTemplate();

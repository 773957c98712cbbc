// The About box: the program's icon, name and version, the maker's notice,
// OK, and a link to the maker's web site. The template and the link do all
// the work.
#pragma once

#include "ui/CDialogEx.h"

class CAboutDlg : public CDialogEx {
    Q_OBJECT
public:
    // Modal over owner (only over it: other windows of the program stay
    // usable) and centred on it.
    explicit CAboutDlg(QWidget *owner = nullptr);
};

#include "ui/CAboutDlg.h"

#include "ui/AboutDialogTemplate.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *owner)
    : CDialogEx(AboutDialogTemplate(), owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);
    CreateControls();
    connect(GetDlgItem<QPushButton>(IDOK), &QPushButton::clicked, this, &QDialog::accept);
}

/*
 * Runs one print of a window's page at a time. OpenPrintDialog shows a window-modal dialog on a
 * printer object that is kept between prints, and accepting it calls Print. Print either writes a
 * PDF through the page or sends the page to a printer through the view. The finish signals hooked
 * up in the constructor reach OnPrinted, which clears the busy flag and reports the outcome;
 * m_printing, m_toFile and m_target carry the print under way from Print to OnPrinted.
 */
#include "ui/CPagePrinter.h"

#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QWebEngineView>

CPagePrinter::CPagePrinter(CEXPLORER1 *browser, QWidget *owner)
    : QObject(owner)
    , m_browser(browser)
    , m_owner(owner)
{
    // A PDF finish counts only when its path is the file this object asked for, so a PDF written
    // for another caller on the same page is ignored.
    connect(browser->Page(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &filePath, bool ok) {
        if (m_printing && m_toFile && filePath == m_target)
            OnPrinted(ok);
    });
    // printFinished carries no path, so it counts only while a printer print is under way.
    connect(browser->View(), &QWebEngineView::printFinished, this, [this](bool ok) {
        if (m_printing && !m_toFile)
            OnPrinted(ok);
    });
}

CPagePrinter::~CPagePrinter() = default;

void CPagePrinter::OpenPrintDialog()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    if (m_printing) {
        emit StatusText(QStringLiteral("正在打印，请等上一次打印完成。"));
        return;
    }
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A machine without printers can still print to a PDF file: the
    // dialog proposes one named after the page, in the folder of the last
    // one (at first the home folder), whatever the platform's dialog does.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // The folder comes from the last output file: after /home/u/docs/a.pdf the proposal is
        // /home/u/docs/<page name>.pdf.
        const QString folder = m_printer->outputFileName().isEmpty()
            ? QDir::homePath()
            : QFileInfo(m_printer->outputFileName()).absolutePath();
        m_printer->setOutputFileName(QDir(folder).filePath(DocumentName() + QStringLiteral(".pdf")));
    }
    m_printer->setDocName(DocumentName());
    // It blocks its own window only, never the program's other windows.
    m_dialog = new QPrintDialog(m_printer.get(), m_owner);
    // The dialog deletes itself on close and m_dialog, being guarded, becomes null, which lets the
    // next call open a new dialog.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(Qt::WindowModal);
    connect(m_dialog, &QDialog::accepted, this, [this] { Print(m_printer.get()); });
    m_dialog->open();
}

QString CPagePrinter::DocumentName() const
{
    // The page's title, without the characters that a file name cannot hold
    // on some systems.
    QString name = m_browser ? m_browser->Page()->title().trimmed() : QString();
    static const QRegularExpression notInFileNames(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(notInFileNames, QStringLiteral("_"));
    // An empty title or a missing browser gives "页面"; a title "a/b: c" gives "a_b_ c".
    return name.isEmpty() ? QStringLiteral("页面") : name;
}

void CPagePrinter::Print(QPrinter *printer)
{
    // A second print while one is under way is dropped without a status text.
    if (!m_browser || m_printing)
        return;
    m_printing = true;
    // A PDF printer with no file name goes to the view's print like any printer.
    m_toFile = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    if (m_toFile) {
        m_target = printer->outputFileName();
        emit StatusText(QStringLiteral("正在打印到“%1”...").arg(QDir::toNativeSeparators(m_target)));
        m_browser->Page()->printToPdf(m_target, printer->pageLayout(), printer->pageRanges());
        return;
    }
    m_target = printer->printerName();
    emit StatusText(QStringLiteral("正在打印..."));
    m_browser->View()->print(printer);
}

void CPagePrinter::OnPrinted(bool ok)
{
    m_printing = false;
    const QString shown = m_toFile ? QDir::toNativeSeparators(m_target) : m_target;
    if (m_toFile)
        emit StatusText(ok ? QStringLiteral("已将页面打印到“%1”。").arg(shown)
                           : QStringLiteral("打印失败：无法写入“%1”。").arg(shown));
    else
        emit StatusText(ok ? QStringLiteral("已将页面送往打印机“%1”。").arg(shown)
                           : QStringLiteral("打印失败：打印机“%1”没有完成打印。").arg(shown));
    emit Finished(ok);
}

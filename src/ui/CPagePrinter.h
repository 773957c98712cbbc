// Prints a window's page: the system's print dialog over the window, then the
// page to the chosen printer or, for a PDF file, as a PDF of its own (text
// stays text). One print at a time; how it went is said in a status text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QPrintDialog>

#include <memory>

class CEXPLORER1;
class QPrinter;
class QWidget;

class CPagePrinter : public QObject {
    Q_OBJECT
public:
    CPagePrinter(CEXPLORER1 *browser, QWidget *owner);
    ~CPagePrinter() override;

    // Opens the print dialog (or brings the open one forward); printing
    // starts when the user confirms it.
    void OpenPrintDialog();
    QPrintDialog *PrintDialog() const { return m_dialog; }

    // Prints with printer's settings: a PDF printer with a file name writes
    // that file, any other goes to the printer. printer must live until
    // Finished.
    void Print(QPrinter *printer);
    bool IsPrinting() const { return m_printing; }

signals:
    void StatusText(const QString &text);
    void Finished(bool ok);

private:
    QString DocumentName() const;
    void OnPrinted(bool ok);

    QPointer<CEXPLORER1> m_browser;
    QWidget *m_owner;
    std::unique_ptr<QPrinter> m_printer; // keeps the user's choices for the next time
    QPointer<QPrintDialog> m_dialog;
    bool m_printing = false;
    bool m_toFile = false; // the print under way writes a PDF file
    QString m_target; // its file, or the printer's name
};

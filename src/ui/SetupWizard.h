// The settings wizard: the user chooses the home page and the search engine,
// which OK stores in the settings file; it also opens that file in an editor
// and starts the updater. It knows only what the file holds when it loads.
#pragma once

#include "config/CIniWriter.h"
#include "ui/CDialogEx.h"

class SetupWizard : public CDialogEx {
    Q_OBJECT
public:
    explicit SetupWizard(QWidget *parent = nullptr);

    // At start-up, before the first page is chosen: runs the wizard modally
    // over owner while the user has not yet completed it once.
    static void RunFirstUseCheck(QWidget *owner);
    // A new wizard of its own beside the other windows, shown at once. Nobody
    // owns it; it goes when it is closed (or when the program ends).
    static SetupWizard *OpenModeless();

    // Gives the controls their fonts and presets the choices from the
    // settings file as it stands now.
    void DoDataExchange();

protected:
    bool OnInitDialog() override;

private:
    void ConnectButtons();
    bool IsChecked(int id) const;
    void Check(int id);
    void EnableEdit(int id, bool enable);
    QString EditText(int id) const;

    void OnOK();
    QList<IniEntry> ChoicesToSave() const;
    void OnChoicesSaved(const IniWriteResult &result);
    void OnEditConfig();
    void OnCheckUpdate();
    void ShowMessage(const QString &text, const QString &details = QString());

    // Stores the choices without holding up the window while another
    // process has the settings file locked; one save at a time.
    CIniWriter m_saver;
};

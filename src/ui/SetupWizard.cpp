#include "ui/SetupWizard.h"

#include "config/Config.h"
#include "config/IniStorage.h"
#include "platform/InstallLayout.h"
#include "platform/Shell.h"
#include "search/Search.h"
#include "ui/DialogFonts.h"
#include "ui/SetupWizardTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

const QString kSetupWizardKey = QStringLiteral("SetupWizard");
const QString kHomePageKey = QStringLiteral("HomePage");
const QString kSearchEngineKey = QStringLiteral("SearchEngine");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// The lightest weight there is: the face's lightest style where it has
// several, its regular one otherwise.
constexpr int kLightestWeight = 1;

QString ReadSetting(const QString &key)
{
    return ReadConfigValue(kSettingsSection, key);
}

struct BuiltInEngine {
    int id;
    const QString &prefix;
};

// In the order in which OK asks the buttons.
const QList<BuiltInEngine> &BuiltInEngines()
{
    static const QList<BuiltInEngine> engines = {
        { IDC_ENGINE_BAIDU, BaiduSearchPrefix },
        { IDC_ENGINE_BING, BingSearchPrefix },
        { IDC_ENGINE_GOOGLE, GoogleSearchPrefix },
        { IDC_ENGINE_SOGOU, SogouSearchPrefix },
    };
    return engines;
}

QFont TitleFont()
{
    return FontForCellHeight(
        { QStringLiteral("华文中宋"), QStringLiteral("STZhongsong"), QStringLiteral("Noto Serif CJK SC") }, 38);
}

QFont YaHeiLight(int cellHeight)
{
    return FontForCellHeight(YaHeiFamilies(), cellHeight, kLightestWeight);
}

// Empty when the file is there (or has just been made); otherwise why not.
QString CreateConfigFileIfMissing(const QString &path)
{
    if (QFileInfo::exists(path))
        return QString();
    const QString folder = QFileInfo(path).absolutePath();
    int error = 0;
    if (!MakePrivateFolder(folder, &error))
        return QStringLiteral("无法创建设置文件夹“%1”。").arg(QDir::toNativeSeparators(folder));
    QFile file(path);
    // Only a new file: one that another window made meanwhile stays as it is.
    // Like every settings file the program makes, it is the user's alone.
#ifdef Q_OS_UNIX
    const bool created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
#else
    const bool created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
    if (!created) {
        if (QFileInfo::exists(path))
            return QString();
        return QStringLiteral("无法创建设置文件“%1”：%2。").arg(QDir::toNativeSeparators(path), file.errorString());
    }
#ifdef Q_OS_WIN
    const QByteArray text = "[Settings]\r\n";
#else
    const QByteArray text = "[Settings]\n";
#endif
    if (file.write(text) != text.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        return QStringLiteral("无法写入设置文件“%1”：%2。").arg(QDir::toNativeSeparators(path), reason);
    }
    return QString();
}

} // namespace

SetupWizard::SetupWizard(QWidget *parent)
    : CDialogEx(SetupWizardTemplate(), parent)
{
    // A fixed frame with a close box only: no resizing, no minimise or
    // maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    CreateControls();
    connect(&m_saver, &CIniWriter::Finished, this, &SetupWizard::OnChoicesSaved);
    // These labels are plain left-aligned texts, set at the top of their box.
    for (int id : { IDC_WIZ_TITLE, IDC_HOME_LABEL, IDC_ENGINE_LABEL })
        GetDlgItem<QLabel>(id)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ConnectButtons();
}

void SetupWizard::ConnectButtons()
{
    const auto onClick = [this](int id, auto handler) {
        connect(GetDlgItem<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(IDOK, &SetupWizard::OnOK);
    onClick(IDCANCEL, &QDialog::reject);
    onClick(IDC_HOME_IE, [this] { EnableEdit(IDC_HOME_URL, false); });
    for (const BuiltInEngine &engine : BuiltInEngines())
        onClick(engine.id, [this] { EnableEdit(IDC_ENGINE_URL, false); });
    onClick(IDC_ENGINE_CUSTOM, [this] { EnableEdit(IDC_ENGINE_URL, true); });
    onClick(IDC_HOME_CUSTOM, [this] { EnableEdit(IDC_HOME_URL, true); });
    onClick(IDC_EDIT_CONFIG, &SetupWizard::OnEditConfig);
    onClick(IDC_CHECK_UPDATE, &SetupWizard::OnCheckUpdate);
}

void SetupWizard::RunFirstUseCheck(QWidget *owner)
{
    if (ReadSetting(kSetupWizardKey) != kTrue && ReadSetting(kSetupWizardKey) != kFalse) {
        // Not known yet: the wizard waits for the next start.
        WriteConfigValue(kSettingsSection, kSetupWizardKey, kFalse);
        return;
    }
    if (ReadSetting(kSetupWizardKey) == kTrue)
        return;
    SetupWizard wizard(owner);
    // A request to quit closes the owner before it was ever shown; the
    // wizard then goes too, and so does the start.
    if (auto *dialog = qobject_cast<QDialog *>(owner))
        connect(dialog, &QDialog::finished, &wizard, &QDialog::reject);
    wizard.DoModal();
}

SetupWizard *SetupWizard::OpenModeless()
{
    auto *wizard = new SetupWizard;
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->Create();
    wizard->show();
    return wizard;
}

bool SetupWizard::OnInitDialog()
{
    DoDataExchange();
    GetDlgItem(IDOK)->setFocus();
    // At start-up the owner is not on the screen yet; centred over where it
    // will be, the wizard would sit at the screen's corner.
    if (parentWidget() && !parentWidget()->isVisible())
        move(screen()->availableGeometry().center() - rect().center());
    return true;
}

void SetupWizard::DoDataExchange()
{
    GetDlgItem(IDC_WIZ_TITLE)->setFont(TitleFont());
    const QFont body = YaHeiLight(18);
    for (int id : std::initializer_list<int> { IDOK, IDC_HOME_LABEL, IDC_HOME_IE, IDC_HOME_CUSTOM, IDC_HOME_URL,
             IDC_ENGINE_LABEL, IDC_ENGINE_BAIDU, IDC_ENGINE_BING, IDC_ENGINE_GOOGLE, IDC_ENGINE_SOGOU,
             IDC_ENGINE_CUSTOM, IDC_ENGINE_URL, IDC_CHECK_UPDATE })
        GetDlgItem(id)->setFont(body);
    GetDlgItem(IDC_EDIT_CONFIG)->setFont(YaHeiLight(24));

    // Every comparison reads the file afresh: another window may be saving.
    if (ReadSetting(kSetupWizardKey) != kTrue && ReadSetting(kSetupWizardKey) != kFalse) {
        // Whatever this is, it is no choice of the user's; from now on the
        // wizard counts as not yet completed. Its OK reports what cannot be
        // saved, so a failure here may pass unnoticed.
        WriteConfigValue(kSettingsSection, kSetupWizardKey, kFalse);
        return;
    }
    if (ReadSetting(kSetupWizardKey) != kTrue) {
        // Never completed: the built-in choices, whatever the file holds.
        Check(IDC_HOME_IE);
        Check(IDC_ENGINE_BAIDU);
        return;
    }

    if (ReadSetting(kHomePageKey) == kDefaultConfigValue) {
        Check(IDC_HOME_IE);
    } else {
        Check(IDC_HOME_CUSTOM);
        EnableEdit(IDC_HOME_URL, true);
        GetDlgItem<QLineEdit>(IDC_HOME_URL)->setText(ReadSetting(kHomePageKey));
    }

    if (ReadSetting(kSearchEngineKey) == kDefaultConfigValue) {
        Check(IDC_ENGINE_BAIDU);
        return;
    }
    for (const BuiltInEngine &engine : BuiltInEngines()) {
        if (ReadSetting(kSearchEngineKey) == engine.prefix) {
            Check(engine.id);
            return;
        }
    }
    Check(IDC_ENGINE_CUSTOM);
    EnableEdit(IDC_ENGINE_URL, true);
    GetDlgItem<QLineEdit>(IDC_ENGINE_URL)->setText(ReadSetting(kSearchEngineKey));
}

bool SetupWizard::IsChecked(int id) const
{
    return GetDlgItem<QRadioButton>(id)->isChecked();
}

void SetupWizard::Check(int id)
{
    GetDlgItem<QRadioButton>(id)->setChecked(true);
}

void SetupWizard::EnableEdit(int id, bool enable)
{
    GetDlgItem(id)->setEnabled(enable);
}

QString SetupWizard::EditText(int id) const
{
    return GetDlgItem<QLineEdit>(id)->text();
}

void SetupWizard::OnOK()
{
    // A second OK while the first save waits for the file would only save
    // the same choices twice, the second time after the wizard has closed.
    if (m_saver.IsBusy())
        return;
    m_saver.Start(ChoicesToSave());
    // Usually done already. OK is not disabled meanwhile: the focus would
    // move on to Cancel, and Enter would then throw the choices away.
    if (m_saver.IsBusy())
        setCursor(Qt::BusyCursor);
}

QList<IniEntry> SetupWizard::ChoicesToSave() const
{
    const QString path = ConfigPath();
    const auto setting = [&path](const QString &key, const QString &value) {
        return IniEntry { path, kSettingsSection, key, value };
    };
    QList<IniEntry> writes;
    if (IsChecked(IDC_HOME_IE))
        writes.append(setting(kHomePageKey, kDefaultConfigValue));
    else if (IsChecked(IDC_HOME_CUSTOM))
        writes.append(setting(kHomePageKey, EditText(IDC_HOME_URL)));

    bool engineChosen = false;
    for (const BuiltInEngine &engine : BuiltInEngines()) {
        if (IsChecked(engine.id)) {
            writes.append(setting(kSearchEngineKey, engine.prefix));
            engineChosen = true;
            break;
        }
    }
    if (!engineChosen && IsChecked(IDC_ENGINE_CUSTOM))
        writes.append(setting(kSearchEngineKey, EditText(IDC_ENGINE_URL)));

    // Last, and only once the choices are stored: a wizard whose choices were
    // lost must come back at the next start.
    writes.append(setting(kSetupWizardKey, kTrue));
    return writes;
}

void SetupWizard::OnChoicesSaved(const IniWriteResult &result)
{
    unsetCursor();
    // Closed meanwhile: whatever came of the save, the wizard is done.
    if (!isVisible())
        return;
    if (!result.ok()) {
        ShowMessage(result.error,
            QStringLiteral("设置没有保存完整。向导保持打开，您的选择仍在；请解决上述问题后再点击“确定”。"));
        return;
    }
    DoDataExchange();
    accept();
}

void SetupWizard::OnEditConfig()
{
    const QString path = ConfigPath();
    // Something to open even before the first save, so that the editor does
    // not start on a file that does not exist.
    const QString error = CreateConfigFileIfMissing(path);
    if (!error.isEmpty()) {
        ShowMessage(error);
        return;
    }
    if (!OpenWithAssociatedProgram(path)) {
        ShowMessage(
            QStringLiteral("无法打开设置文件“%1”：系统中没有可以打开它的程序。").arg(QDir::toNativeSeparators(path)));
    }
}

void SetupWizard::OnCheckUpdate()
{
    const QString path = UpdaterPath();
    if (!QFileInfo(path).isFile()) {
        ShowMessage(QStringLiteral("无法检查更新：没有找到更新程序“%1”。").arg(path));
        return;
    }
    if (!StartProgram(path, {}))
        ShowMessage(QStringLiteral("无法检查更新：更新程序“%1”无法启动。").arg(path));
}

void SetupWizard::ShowMessage(const QString &text, const QString &details)
{
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setInformativeText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // It holds up this wizard only: the main window and other wizards stay
    // usable, and closing the main window still ends the program at once.
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

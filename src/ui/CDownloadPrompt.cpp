#include "ui/CDownloadPrompt.h"

#include "browser/CBrowserPage.h"
#include "ui/CWindowModal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace {

// One save dialog at a time in the whole program: every further download
// would open another dialog inside the first one's wait.
bool g_saveDialogOpen = false;

// Qt's own dialogs speak the user's language only with Qt's translations
// loaded; done at the first download, so that a start pays nothing for it.
void LoadQtChineseOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

QString SizeText(qint64 bytes)
{
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

CDownloadPrompt::CDownloadPrompt(QWebEngineProfile *profile, CBrowserPage *page, QWidget *window)
    : QObject(window)
    , m_page(page)
    , m_window(window)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &CDownloadPrompt::Offer);
}

bool CDownloadPrompt::IsSaveDialogOpen()
{
    return g_saveDialogOpen;
}

QString CDownloadPrompt::SuggestedPath(const QWebEngineDownloadRequest *download)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(download->suggestedFileName());
}

void CDownloadPrompt::Offer(QWebEngineDownloadRequest *download)
{
    // Every window of the program shares the profile; only the window whose
    // page asked answers. What no window takes the engine cancels.
    if (!m_page || download->page() != m_page)
        return;
    const QString name = download->suggestedFileName();
    if (g_saveDialogOpen) {
        download->cancel();
        emit Refused(QStringLiteral("已阻止下载：%1（已有一个保存文件对话框打开）").arg(name));
        return;
    }
    if (!m_page->TakeUserRequestForDownload()) {
        download->cancel();
        emit Refused(QStringLiteral("已阻止网页自行开始的下载：%1").arg(name));
        return;
    }

    const QPointer<CDownloadPrompt> alive(this);
    const QPointer<QWebEngineDownloadRequest> guarded(download);
    const QString path = AskWhereToSave(download);
    if (!guarded)
        return;
    if (path.isEmpty()) {
        download->cancel();
        if (alive)
            emit StatusChanged(QStringLiteral("已取消下载：") + name);
        return;
    }
    if (!alive) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    Follow(download);
    download->accept();
}

QString CDownloadPrompt::AskWhereToSave(QWebEngineDownloadRequest *download)
{
    LoadQtChineseOnce();
    const QPointer<QFileDialog> dialog = new QFileDialog(m_window, QStringLiteral("保存文件"), SuggestedPath(download));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    emit SaveDialogOpened(dialog);

    g_saveDialogOpen = true;
    // The window may close, and this object go with it, while the dialog is
    // open; the dialog then ends as declined.
    const bool chosen = CWindowModal::Run(dialog, m_window) == QDialog::Accepted;
    g_saveDialogOpen = false;
    if (!dialog)
        return {};
    const QStringList files = dialog->selectedFiles();
    delete dialog;
    return chosen && !files.isEmpty() ? files.constFirst() : QString();
}

void CDownloadPrompt::Follow(QWebEngineDownloadRequest *download)
{
    const QString name = download->downloadFileName();
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this, download, name] {
        const qint64 total = download->totalBytes();
        const qint64 received = download->receivedBytes();
        emit StatusChanged(total > 0 ? QStringLiteral("正在下载 %1：%2%（%3 / %4）")
                                           .arg(name)
                                           .arg(received * 100 / total)
                                           .arg(SizeText(received), SizeText(total))
                                     : QStringLiteral("正在下载 %1：%2").arg(name, SizeText(received)));
    });
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
        [this, download, name](QWebEngineDownloadRequest::DownloadState state) {
            if (state == QWebEngineDownloadRequest::DownloadCompleted)
                emit StatusChanged(QStringLiteral("下载完成：")
                    + QDir::toNativeSeparators(QDir(download->downloadDirectory()).filePath(name)));
            else if (state == QWebEngineDownloadRequest::DownloadInterrupted)
                emit StatusChanged(QStringLiteral("下载失败：%1（%2）").arg(name, download->interruptReasonString()));
        });
}

#include "ui/CDownloadPrompt.h"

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
#include <QWebEngineView>

namespace {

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

CDownloadPrompt::CDownloadPrompt(QWebEngineProfile *profile, QWidget *window)
    : QObject(window)
    , m_window(window)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &CDownloadPrompt::Offer);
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
    // Every window of this process shares the profile; only the window whose
    // page asked answers.
    const QWebEngineView *view = QWebEngineView::forPage(download->page());
    if (view && view->window() != m_window)
        return;
    LoadQtChineseOnce();

    QPointer<QWebEngineDownloadRequest> guarded(download);
    QFileDialog dialog(m_window, QStringLiteral("保存文件"), SuggestedPath(download));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("位置："));
    emit SaveDialogOpened(&dialog);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (!guarded)
        return;
    if (!chosen) {
        download->cancel();
        emit StatusChanged(QStringLiteral("已取消下载：") + download->suggestedFileName());
        return;
    }
    const QFileInfo target(dialog.selectedFiles().constFirst());
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    Follow(download);
    download->accept();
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

// Keeps a local file shown as a page from reading other local files: it may
// show its own images, styles, scripts, fonts and media from beside it, and
// links may open other files as pages, but fetch, XMLHttpRequest, frames,
// objects and workers get no local file.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

class CLocalFileGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Whether a request of that kind may load a local file.
    static bool MayLoadLocalFile(QWebEngineUrlRequestInfo::ResourceType type);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

#include "browser/CLocalFileGuard.h"

bool CLocalFileGuard::MayLoadLocalFile(QWebEngineUrlRequestInfo::ResourceType type)
{
    // What shows a page: its document, and what it displays or runs without
    // the page's script ever seeing the bytes. The engine's own switch for
    // this (LocalContentCanAccessFileUrls) also takes a local page's images
    // and styles away, so the line is drawn here instead.
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return true;
    default:
        return false;
    }
}

void CLocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // Only local pages may ask for local files at all (the engine refuses
    // them to web pages), so the kind of request is all that matters.
    if (info.requestUrl().isLocalFile() && !MayLoadLocalFile(info.resourceType()))
        info.block(true);
}

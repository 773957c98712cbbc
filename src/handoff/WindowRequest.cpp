#include "handoff/WindowRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kKindKey = QStringLiteral("kind");
const QString kAddressKey = QStringLiteral("address");
const QString kOpenerKey = QStringLiteral("opener");

QString KindName(CWindowRequest::Kind kind)
{
    switch (kind) {
    case CWindowRequest::Kind::Address:
        return QStringLiteral("address");
    case CWindowRequest::Kind::NewWindow:
        return QStringLiteral("new-window");
    case CWindowRequest::Kind::Home:
        break;
    }
    return QStringLiteral("home");
}

std::optional<CWindowRequest::Kind> KindFromName(const QString &name)
{
    for (auto kind : { CWindowRequest::Kind::Home, CWindowRequest::Kind::Address, CWindowRequest::Kind::NewWindow }) {
        if (KindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace

bool IsAcceptableWindowRequest(const CWindowRequest &request)
{
    if (request.address.size() > kWindowRequestMaxBytes)
        return false;
    switch (request.kind) {
    case CWindowRequest::Kind::Home:
        return request.address.isEmpty();
    case CWindowRequest::Kind::NewWindow:
        // No address is no request: there is nothing to hand over.
        return !request.address.isEmpty() && IsAddressForNewWindow(QUrl(request.address, QUrl::StrictMode));
    case CWindowRequest::Kind::Address:
        break;
    }
    if (request.address.isEmpty())
        return false;
    // What the window will make of the text: a host name without a scheme is
    // a web address; only a text with a scheme of its own can be anything else.
    const QUrl url = QUrl::fromUserInput(request.address);
    if (!url.isValid())
        return false;
    return IsAddressForNewWindow(url) || url.isLocalFile();
}

QByteArray EncodeWindowRequest(const CWindowRequest &request)
{
    QJsonObject object { { kKindKey, KindName(request.kind) }, { kAddressKey, request.address } };
    if (!request.openerGeometry.isEmpty()) {
        const QRect &g = request.openerGeometry;
        object.insert(kOpenerKey,
            QJsonObject { { QStringLiteral("x"), g.x() }, { QStringLiteral("y"), g.y() },
                { QStringLiteral("width"), g.width() }, { QStringLiteral("height"), g.height() },
                { QStringLiteral("maximized"), request.openerMaximized } });
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CWindowRequest> DecodeWindowRequest(const QByteArray &bytes)
{
    if (bytes.size() > kWindowRequestMaxBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto kind = KindFromName(object.value(kKindKey).toString());
    const QJsonValue address = object.value(kAddressKey);
    if (!kind || !address.isString())
        return std::nullopt;

    CWindowRequest request;
    request.kind = *kind;
    request.address = address.toString();
    const QJsonValue opener = object.value(kOpenerKey);
    if (opener.isObject()) {
        const QJsonObject o = opener.toObject();
        // Sizes beyond any screen are no geometry at all.
        constexpr int kLimit = 1 << 16;
        const int x = o.value(QStringLiteral("x")).toInt(), y = o.value(QStringLiteral("y")).toInt();
        const int width = o.value(QStringLiteral("width")).toInt(), height = o.value(QStringLiteral("height")).toInt();
        if (qAbs(x) < kLimit && qAbs(y) < kLimit && width > 0 && width < kLimit && height > 0 && height < kLimit) {
            request.openerGeometry = QRect(x, y, width, height);
            request.openerMaximized = o.value(QStringLiteral("maximized")).toBool();
        }
    } else if (!opener.isUndefined()) {
        return std::nullopt;
    }
    if (!IsAcceptableWindowRequest(request))
        return std::nullopt;
    return request;
}

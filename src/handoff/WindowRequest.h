// What a started process asks of the running instance: one main window, with
// the address it starts on and where the window that asked for it stands.
// Also the rule for which addresses may be handed over at all.
#pragma once

#include "handoff/NewWindowAddress.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QUrl>

#include <optional>

struct CWindowRequest {
    enum class Kind {
        Home, // no address: the window opens the home page
        Address, // an address the user gave on the command line or the desktop passed
        NewWindow, // a page's new window, handed over through the hand-off file
    };
    Kind kind = Kind::Home;
    QString address; // empty for Home
    // The window that asked for this one, for placing the new window beside
    // it; empty when no window asked.
    QRect openerGeometry;
    bool openerMaximized = false;

    // The window for an address given by the user.
    static CWindowRequest ForAddress(const QString &address) { return { Kind::Address, address, {}, false }; }

    friend bool operator==(const CWindowRequest &, const CWindowRequest &) = default;
};

// Whether request may be carried out for whoever handed it over: a new
// window's address by the rule above; an address of the command line may also
// be a local file, never a script or a page made up in the address itself.
bool IsAcceptableWindowRequest(const CWindowRequest &request);

// The largest message the running instance reads; addresses longer than that
// are not handed over.
inline constexpr qsizetype kWindowRequestMaxBytes = 64 * 1024;

QByteArray EncodeWindowRequest(const CWindowRequest &request);
// Nothing for anything malformed, oversized or not acceptable.
std::optional<CWindowRequest> DecodeWindowRequest(const QByteArray &bytes);

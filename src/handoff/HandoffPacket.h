// What a window hands to the one process it starts for a page's new window,
// beside the shared hand-off file: the address that process is for (the file
// holds only the latest request's) and where the requesting window stands. It
// travels in a file that only the user can read, in a folder that only the
// user can enter; the file's path goes to the new process in its environment,
// never on a command line, and the new process deletes the file as it starts.
#pragma once

#include "platform/Result.h"

#include <QRect>
#include <QString>

#include <optional>

struct CHandoffPacket {
    QString url;
    QRect openerGeometry;
    bool openerMaximized = false;
};

// The environment variable that names the packet file to the new instance.
inline constexpr char kHandoffPacketVariable[] = "LUMBRA_HANDOFF_PACKET";

// $XDG_RUNTIME_DIR/lumbra-handoff where the system gives the user a runtime
// folder, otherwise the folder "handoff" in the settings folder.
QString HandoffPacketFolderPath();

struct CWrittenPacket : CResult {
    QString path; // empty on failure
};

// Writes packet into a new file of its own, readable by the user alone.
CWrittenPacket WriteHandoffPacket(const CHandoffPacket &packet);

// The packet that the environment names, if any. The variable is removed and
// the file deleted whatever it holds, so nothing of it outlives the start. A
// path outside the packet folder is neither read nor deleted.
std::optional<CHandoffPacket> TakeHandoffPacket();

// Folders that hold what is the user's alone (addresses, the channel between
// running instances): made for the owner only, and refused when someone else
// owns them.
#pragma once

#include "platform/Result.h"

#include <QString>

// Makes folder (and its parents) when missing. On Linux the folder must then
// belong to the user and is made 0700 when it is not.
CResult MakePrivateFolder(const QString &folder);

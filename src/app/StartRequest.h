// What this start of the program asks for: the window that its command line
// and, for a page's new window, the hand-off describe.
#pragma once

#include "handoff/WindowRequest.h"

#include <QString>

// The hand-off address (for -NewWindowFromTemp) if there is one and it is a
// web page's, else the -url address, else the home page. A local path is made
// absolute here, where it was typed, so that the window that opens it may run
// in another process. The private packet of the window that started this
// process is consumed whether it is used or not.
CWindowRequest StartRequestFromCommandLine(const QString &argumentText);

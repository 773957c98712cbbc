// The engine's own switches that the program starts it with, put where the
// engine reads them.
#pragma once

#include <QByteArrayList>

// The engine reads its switches from the program's arguments after
// --webEngineArgs, unless QTWEBENGINE_CHROMIUM_FLAGS is set: then from that
// variable alone. Returns the arguments to make the application object with
// (the given ones, with the switches after --webEngineArgs), or, when the
// variable is set, the given arguments unchanged and the switches added to
// the variable. A switch already there is not added again. Call it before
// any thread exists: it may change the environment.
QByteArrayList ArgumentsWithEngineSwitches(const QByteArrayList &arguments);

// The switches themselves.
QByteArrayList EngineSwitches();

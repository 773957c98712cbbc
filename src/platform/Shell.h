// What the program hands to the desktop: a file to open with the program the
// system associates with it, a program to start, a web address for the
// default browser and the network settings. Always with the path and the
// arguments as they are, never as a command line for a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Opens the file with the program that the system associates with its type
// and returns at once. False when that could not even be asked for (no file
// opener on this system).
bool OpenWithAssociatedProgram(const QString &filePath);

// Starts the program with these arguments, detached: it runs on its own and
// the call returns at once. False when it could not be started.
bool StartProgram(const QString &program, const QStringList &arguments);

// True for the addresses that the system's browser is given: http and https
// addresses with a host. Other schemes would make the desktop open a local
// file or start whatever program claims the scheme.
bool IsWebAddress(const QUrl &url);

// Opens a web address in the user's default web browser and returns at once.
// False, and nothing handed over, for an address that is not a web address;
// false too when the system's opener could not be started.
bool OpenInDefaultBrowser(const QUrl &url);

// The program that shows the desktop's network (proxy) settings and its
// arguments, the first of the known ones found on PATH, the current desktop's
// own first. Empty when none is installed, and on Windows, where the system's
// Internet Options serve.
QStringList NetworkSettingsCommand();

// Opens the Internet Options on Windows, elsewhere the program that
// NetworkSettingsCommand names, and returns at once. False when this system
// has none.
bool OpenNetworkSettings();

// The program's command line: `-url ADDRESS` chooses the first page and
// `-NewWindowFromTemp` asks for the address that the window which started us
// left in the hand-off file.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineOptions {
    QString addressOption; // the value of the last `-url`, unchanged
    int newWindowFromTempCount = 0; // how often `-NewWindowFromTemp` was given
    bool showHelp = false; // `--help`
    bool showVersion = false; // `--version`
};

// The argument text that the options are read from: the arguments joined by
// single blanks, as the program's own name leaves them. One exception: a
// single argument that is not an option is an address handed over by the
// desktop (`lumbra %u`) or typed as `lumbra ADDRESS`, and it reads as
// `-url ADDRESS`. A local path in it (relative ones are resolved against
// workingDirectory, here and now, so that the address still means the same
// file wherever it is opened) becomes a file: address. Blanks in the
// address are written as %20, so that no part of it can read as an option.
QString ArgumentText(const QStringList &argumentsWithoutProgram, const QString &workingDirectory);
// The same, with the process's current folder.
QString ArgumentText(const QStringList &argumentsWithoutProgram);

// An option starts at a dash that begins the text or follows a blank; a dash
// inside a value (an address such as https://a-b.example/x-y) stays in it.
// The option's name runs to its first blank, the value is everything after
// that blank up to the next option, blanks included. Names are compared
// exactly; unknown ones and the text before the first option are ignored.
CommandLineOptions ParseCommandLine(const QString &argumentText);

QString CommandLineHelpText();

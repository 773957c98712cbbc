// Where the program finds what it ships besides itself. That depends on how it
// runs: from a build tree (or on Windows) everything lies beside the program;
// installed, the program's folder is shared with every other package's
// programs, and what is ours alone lies under <prefix>/libexec/lumbra.
#pragma once

#include <QString>

// The separate updater program that "检查更新" starts, for the running
// executable, in the system's notation.
QString UpdaterPath();

// The same for an executable that lies in executableFolder. Installed means
// that the folder is the configured install bindir, or the same bindir under
// another prefix (`cmake --install --prefix`, a package built for /usr).
QString UpdaterPathFor(const QString &executableFolder);

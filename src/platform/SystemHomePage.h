// The home page that "主页" opens while the user has chosen no page of their
// own. The old system setting does not exist outside Windows, so there it is a
// start page built into the program, shown without any network access.
#pragma once

#include <QUrl>

QUrl SystemHomePageUrl();

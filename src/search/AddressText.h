// Whether what the user typed into the address box is meant as an address or
// as words to search for.
#pragma once

#include <QString>

// Words, not an address: the text has blanks inside it, or it has no dot,
// colon or slash and is not a host name the system knows without one
// ("localhost"). A full address (scheme://…, blanks and all), a host name
// with a dot, an IP address, a host:port, a path and an about: address are
// addresses; an empty text is no search either.
bool IsSearchText(const QString &typed);

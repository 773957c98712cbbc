// The engine profile that every window of the program shares: one named,
// persistent store of cookies, cache and local storage per user.
#pragma once

#include <memory>

class QWebEngineProfile;

// Views and pages made on it must be deleted before it.
std::unique_ptr<QWebEngineProfile> CreateBrowserProfile();

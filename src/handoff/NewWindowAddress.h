// Which addresses a page may have opened in a window of their own: web pages
// only, so that no page can put a window of its own making (a data: or
// javascript: address, a local file, a blob) before the user.
#pragma once

class QUrl;

// True for http: and https: addresses with a host, and for about:blank itself.
// The empty address counts too: it stands for no address at all, and a new
// window then opens the home page.
bool IsAddressForNewWindow(const QUrl &url);

// Simplified Chinese everywhere, whatever the system's locale says: Qt's own
// dialogs and menus, the engine's menus and error pages, and the language
// pages are asked for first.
#pragma once

// Call right after the application object is made and before the engine
// starts: the engine takes its language from the default locale then.
void UseChineseInterface();

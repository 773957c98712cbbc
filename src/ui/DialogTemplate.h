// A dialog described as a table, the way a resource editor stores it: every
// control with its id, kind, caption, place and size in dialog units, and the
// percentages by which it follows the window when the window is resized.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    EditBox,
    StaticText,
    StaticIcon,
    RadioButton,
    CheckBox,
    GroupBox,
    Link,
    Custom, // made by the dialog itself, such as the page area
};

// The ids that every dialog gives its OK and Cancel buttons (where the
// Windows headers are included, their macros of the same values serve).
#ifndef IDOK
enum StandardDialogId {
    IDOK = 1,
    IDCANCEL = 2,
};
#endif

// Move X, move Y, size X, size Y, each in percent of the change of the
// window's client area since it was created.
struct LayoutPercentages {
    int moveX = 0;
    int moveY = 0;
    int sizeX = 0;
    int sizeY = 0;
};

struct ControlTemplate {
    int id;
    const char *name;
    ControlKind kind;
    QString caption;
    QRect units; // position and size in dialog units
    bool tabStop;
    bool group; // starts a group of radio buttons or of arrow-key navigation
    LayoutPercentages layout = {};
    bool disabled = false; // greyed out until the dialog enables it
};

// What a link control opens, carried with the template as the dialog's
// initialisation data and applied when the controls are made.
struct LinkInitData {
    int id; // of the link control
    QString url;
    QString urlPrefix; // put in front of the url when it does not start with it
    QString tooltip; // empty: none, unless fullTextTooltip
    bool fullTextTooltip; // the whole address as the tooltip
};

struct DialogTemplate {
    int id;
    QString caption;
    QSize units; // client size in dialog units
    QString fontFamily;
    int fontPointSize;
    bool resizable;
    QList<ControlTemplate> controls; // also the tab order
    QList<LinkInitData> links = {};
};

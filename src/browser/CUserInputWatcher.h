// Watches a widget and everything inside it for the user's own presses: a
// mouse button, a touch, or a key that does something. The page uses them to
// tell what the user asked for from what a page does on its own.
#pragma once

#include <QObject>

class QWidget;

class CUserInputWatcher : public QObject {
    Q_OBJECT
public:
    // Watches root and its children, also those it gets later (the engine
    // makes the widget that takes the input only once a page is shown).
    explicit CUserInputWatcher(QWidget *root);

signals:
    void UserInput();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Watch(QObject *object);
};

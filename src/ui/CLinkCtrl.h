// A link in a dialog: its caption drawn as a link; a click, or Enter or Space
// while it has the focus, opens its address in the default web browser, and
// from then on it is drawn as visited. The dialog stays open.
#pragma once

#include <QAbstractButton>

class CLinkCtrl : public QAbstractButton {
    Q_OBJECT
public:
    explicit CLinkCtrl(const QString &caption, QWidget *parent = nullptr);

    void SetURL(const QString &url);
    void SetURLPrefix(const QString &prefix);
    // The address a click opens: the prefix, unless the address starts with
    // it already, and the address.
    QString Address() const;
    bool IsVisited() const { return m_visited; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void Open();

    QString m_url;
    QString m_prefix;
    bool m_visited = false;
};

// The zoom of one window's page: one factor for the window, kept from page to
// page whatever the sites, changed by the zoom keys and by Ctrl+wheel (which
// the engine itself handles, so that a page may still use it for itself).
#pragma once

#include <QList>
#include <QObject>

class CEXPLORER1;
class CPageInputWatcher;

class CPageZoom : public QObject {
    Q_OBJECT
public:
    explicit CPageZoom(CEXPLORER1 *browser, QObject *parent = nullptr);

    // The window's factor; 1.0 is 100 %.
    qreal Factor() const { return m_factor; }

    // To the next larger or smaller of the usual steps, 25 % to 500 %.
    void ZoomIn();
    void ZoomOut();
    void ResetZoom();

    static const QList<qreal> &Steps();

private:
    void SetFactor(qreal factor);
    // Takes over a factor that the engine set on its own (Ctrl+wheel).
    void AdoptPageFactor();
    void ApplyToPage();

    CEXPLORER1 *m_browser;
    CPageInputWatcher *m_input = nullptr;
    qreal m_factor = 1.0;
};

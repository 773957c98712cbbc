#include "browser/CPageZoom.h"

#include "browser/CBrowserPage.h"
#include "browser/CEXPLORER1.h"
#include "browser/CPageInputWatcher.h"

#include <QTimer>
#include <QWebEngineView>
#include <QWheelEvent>

#include <cmath>

namespace {

// Two factors closer than this are the same step.
constexpr qreal kSameFactor = 0.001;

bool SameFactor(qreal a, qreal b)
{
    return std::abs(a - b) < kSameFactor;
}

} // namespace

CPageZoom::CPageZoom(CEXPLORER1 *browser, QObject *parent)
    : QObject(parent)
    , m_browser(browser)
{
    QWebEnginePage *page = browser->Page();
    // The engine goes back to a factor of its own as a page changes; the one
    // on the page when the user leaves it is the window's, and the next page
    // gets it again.
    connect(page, &QWebEnginePage::loadStarted, this, &CPageZoom::AdoptPageFactor);
    connect(page, &QWebEnginePage::loadFinished, this, &CPageZoom::ApplyToPage);
    // Ctrl+wheel goes to the page first and comes back to the engine when the
    // page has not used it; the factor is taken over once it has changed.
    m_input = new CPageInputWatcher(
        browser->View(),
        [this](QEvent *event) {
            if (event->type() == QEvent::Wheel
                && (static_cast<QWheelEvent *>(event)->modifiers() & Qt::ControlModifier))
                QTimer::singleShot(250, this, &CPageZoom::AdoptPageFactor);
            return false;
        },
        this);
}

const QList<qreal> &CPageZoom::Steps()
{
    static const QList<qreal> steps { 0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0,
        4.0, 5.0 };
    return steps;
}

void CPageZoom::ZoomIn()
{
    AdoptPageFactor();
    for (qreal step : Steps()) {
        if (step > m_factor + kSameFactor) {
            SetFactor(step);
            return;
        }
    }
}

void CPageZoom::ZoomOut()
{
    AdoptPageFactor();
    const QList<qreal> &steps = Steps();
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (*it < m_factor - kSameFactor) {
            SetFactor(*it);
            return;
        }
    }
}

void CPageZoom::ResetZoom()
{
    SetFactor(1.0);
}

void CPageZoom::SetFactor(qreal factor)
{
    m_factor = factor;
    ApplyToPage();
}

void CPageZoom::AdoptPageFactor()
{
    const qreal onPage = m_browser->Page()->zoomFactor();
    if (!SameFactor(onPage, m_factor))
        SetFactor(onPage);
}

void CPageZoom::ApplyToPage()
{
    // Setting it through the page also makes it the factor the engine
    // starts the next page with.
    if (!SameFactor(m_browser->Page()->zoomFactor(), m_factor))
        m_browser->Page()->setZoomFactor(m_factor);
}

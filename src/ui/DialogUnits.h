// Dialog units to pixels, from a font's metrics as Windows computes them: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont &font);

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    // Each edge is converted on its own, so that neighbouring controls that
    // touch in units touch in pixels too.
    QRect ToPixels(const QRect &units) const;
    QSize ToPixels(const QSize &units) const;

private:
    int m_baseX;
    int m_baseY;
};

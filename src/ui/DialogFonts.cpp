#include "ui/DialogFonts.h"

#include <QFontMetricsF>

QFont FontForCellHeight(const QStringList &families, int cellHeight, int weight)
{
    QFont font;
    font.setFamilies(families);
    font.setWeight(static_cast<QFont::Weight>(weight));
    // A pixel size is the em height; the cell is taller by the font's own
    // leading, which differs from face to face, so scale by what this face
    // measures.
    font.setPixelSize(cellHeight);
    const qreal measured = QFontMetricsF(font).height();
    if (measured > 0)
        font.setPixelSize(qMax(1, qRound(cellHeight * cellHeight / measured)));
    return font;
}

QStringList YaHeiFamilies()
{
    // Where the face is not installed, the CJK face that most systems carry
    // stands in; its own metrics then decide the size.
    return { QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC") };
}

QFont MainWindowFont()
{
    return FontForCellHeight(YaHeiFamilies(), 18);
}

// Fonts asked for the way the program's windows were designed: by family name
// and by cell height in pixels (ascent plus descent), not by point size.
#pragma once

#include <QFont>
#include <QStringList>

QFont FontForCellHeight(const QStringList &families, int cellHeight, int weight = QFont::Normal);

// "微软雅黑", with the CJK face most systems carry where it is not installed.
QStringList YaHeiFamilies();

// "微软雅黑" with a cell height of 18: the font of the main window's controls.
QFont MainWindowFont();

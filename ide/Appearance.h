// Fonts, colours and sizes of the windows. Sizes are given for a 96 dpi
// desktop and scaled to the screen.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// Pixels at 96 dpi converted to the primary screen's resolution.
int Scaled(int PixelsAt96Dpi);
// "Courier New" when installed, otherwise the system's fixed-width font.
QFont FixedFont(int PixelHeightAt96Dpi, bool Bold = false);
// The system's interface font at the given height.
QFont LabelFont(int PixelHeightAt96Dpi);

inline const QColor Aqua{0, 255, 255};
inline const QColor White{255, 255, 255};

// The background colour of an edit, a combo box or a memo.
void SetEditColours(QWidget& Edit, const QColor& Background);
QColor EditBackground(const QWidget& Edit);

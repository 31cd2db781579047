#pragma once

#include <QFont>

namespace velto {

// The screen's font at a size in logical pixels: Vazirmatn with the colour emoji font behind it.
QFont uiFont(double px, int weight = QFont::Normal, double letterSpacing = 0);

} // namespace velto

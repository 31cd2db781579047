#pragma once

#include "tray_model.h"

#include <QIcon>
#include <QImage>

namespace velto {

// The logo at `size` pixels: dimmed (grey, faint) unless lit, with a dot in the lower right corner
// for the mark (amber while connecting, the error colour after an error).
QImage trayImage(bool lit, TrayModel::Mark mark, int size);
// The same at the sizes trays ask for.
QIcon trayIcon(bool lit, TrayModel::Mark mark);

} // namespace velto

/*
 * Draws the tray logo and bundles it into an icon at six sizes. trayIcon calls trayImage once per
 * size; each call loads the logo, dims it if unlit, centres it on a transparent square and paints
 * the dot last, so that it lies over the logo.
 */
#include "tray_art.h"

#include "theme.h"

#include <QPainter>

// Stays outside the namespace: Q_INIT_RESOURCE declares a function, which would fail to link if
// declared inside velto.
static void initTrayResources()
{
    Q_INIT_RESOURCE(velto);
}

namespace velto {

QImage trayImage(bool lit, TrayModel::Mark mark, int size)
{
    initTrayResources();
    QImage logo = QImage(QStringLiteral(":/assets/logo.png"))
                      .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32);
    if (!lit) {
        // Grey and faint: off is the quiet state; the colour is kept for "protected".
        for (int y = 0; y < logo.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(logo.scanLine(y));
            for (int x = 0; x < logo.width(); ++x) {
                const int grey = qGray(row[x]);
                // Multiplying before dividing matters in integers: alpha 255 becomes 153.
                row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) * 6 / 10);
            }
        }
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(QPointF((size - logo.width()) / 2.0, (size - logo.height()) / 2.0), logo);
    if (mark != TrayModel::Mark::None) {
        // At size 64 the radius is 12.8 and the centre 48.64, so the dot with its outline ends
        // near 63, inside the image.
        const double r = size * 0.2;
        const QPointF centre(size - r - size * 0.04, size - r - size * 0.04);
        p.setPen(QPen(QColor::fromRgba(theme::background), size * 0.05));
        p.setBrush(QColor::fromRgba(mark == TrayModel::Mark::Error ? theme::errorColor : theme::amber));
        p.drawEllipse(centre, r, r);
    }
    return image;
}

QIcon trayIcon(bool lit, TrayModel::Mark mark)
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(trayImage(lit, mark, size)));
    return icon;
}

} // namespace velto

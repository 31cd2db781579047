/*
 * Stacks the status line, timer, message, notice and account card in one widget and paints them
 * from cached pictures. The setters store content and, except for the timer text, call relayout(),
 * which computes each part's rectangle and marks the pictures stale. paintEvent() rebuilds what is
 * stale: one picture for the still parts and one for the timer, so a changing time does not redraw
 * the rest. During a fade the status line is drawn live and left out of the still picture.
 * Measuring and painting lay out the same texts separately, so fonts, gaps and widths must agree
 * in both.
 */
#include "status_panel.h"

#include "colour.h"
#include "flow_layout.h"
#include "frame_ticker.h"
#include "text_block.h"
#include "theme.h"
#include "ui_font.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// Box paddings and corner radii of the notice and the card.
constexpr double boxPadX = 14;
constexpr double boxPadY = 10;
constexpr double boxRadius = 12;
// Added around the chip's label when it is measured and again as the offset when it is drawn.
constexpr double chipPadX = 10;
constexpr double chipPadY = 3;
// The track's full length, and the least width of the traffic item when it has a bar.
constexpr double barWidth = 130;
constexpr double barHeight = 6;

// What the card lays out: one entry per item, in order, with the blocks that paint it.
struct CardItems {
    TextBlock chip;
    TextBlock days;
    TextBlock traffic;  // the text under the bar, or the used text without a quota
    TextBlock devices;
    TextBlock unavailable;
};

// Used for both measuring and painting, so the card's fonts are set in one place. Blocks not
// filled in stay null, which is how a missing devices item is recognised. The blocks still have to
// be laid out before drawing.
CardItems cardItems(const StatusCardContent &card)
{
    CardItems items;
    const QColor text70 = withAlpha(theme::white, 0.70);
    if (!card.available) {
        items.unavailable = TextBlock(card.unavailableText, uiFont(12), withAlpha(theme::white, 0.50),
                                      Qt::AlignHCenter);
        return items;
    }
    items.chip = TextBlock(card.chipLabel, uiFont(12, QFont::Bold), card.chipColor, Qt::AlignLeft);
    items.days = TextBlock(card.days, uiFont(12), text70, Qt::AlignLeft);
    if (card.barFraction)
        items.traffic = TextBlock(card.barText, uiFont(10.5), withAlpha(theme::white, 0.55),
                                  Qt::AlignLeft);
    else
        items.traffic = TextBlock(card.usedText, uiFont(12), text70, Qt::AlignLeft);
    if (!card.devices.isEmpty())
        items.devices = TextBlock(card.devices, uiFont(12), text70, Qt::AlignLeft);
    return items;
}

// Lays out every item of an available card at most maxW wide and gives their sizes, in order.
std::vector<QSizeF> cardItemSizes(CardItems &items, bool withBar, double maxW)
{
    // The order chip, days, traffic, devices is a contract: paintStatic() picks the positions by
    // index. Devices comes last so that leaving it out shifts nothing.
    std::vector<QSizeF> sizes;
    const QSizeF chip = items.chip.layout(maxW);
    // A label of 40 by 15 becomes a chip of 60 by 21.
    sizes.push_back(chip + QSizeF(2 * chipPadX, 2 * chipPadY));
    sizes.push_back(items.days.layout(maxW));
    const QSizeF traffic = items.traffic.layout(maxW);
    // With a bar, a text of 100 by 12 gives an item of 130 by 22: the bar's 6, a gap of 4 and the
    // text's 12.
    sizes.push_back(withBar ? QSizeF(std::max(barWidth, traffic.width()), barHeight + 4 + traffic.height())
                            : traffic);
    if (!items.devices.isNull())
        sizes.push_back(items.devices.layout(maxW));
    return sizes;
}

} // namespace

StatusPanel::StatusPanel(QWidget *parent) : QWidget(parent), m_fade(theme::statusFade, nullptr)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line = statusLineFor(VpnState::Disconnected);
    // A fade step changes only the status line, so only its strip is repainted.
    connect(&m_fade, &AnimationController::valueChanged, this,
            [this] { update(m_lineRect.toAlignedRect()); });
    // When the fade ends, the line moves into the still picture, which needs a full repaint.
    connect(&m_fade, &AnimationController::finished, this, [this] { update(); });
}

void StatusPanel::follow(FrameTicker *ticker)
{
    if (m_ticker)
        disconnect(m_ticker, nullptr, &m_fade, nullptr);
    m_ticker = ticker;
    // Without a ticker nothing would advance a running fade, so it jumps to its end instead of
    // stopping between two texts.
    if (ticker)
        connect(ticker, &FrameTicker::ticked, &m_fade, &AnimationController::advanceTo);
    else if (m_fade.isAnimating())
        m_fade.setValue(1.0);
}

void StatusPanel::setTunnel(VpnState state, const QString &message)
{
    const StatusLine line = statusLineFor(state);
    // Comparing the texts keeps a repeated state from restarting the fade. The old line is saved
    // before m_line is overwritten, and without a ticker the new text appears at once.
    if (line.text != m_line.text) {
        m_previous = m_line;
        if (m_ticker)
            m_fade.forward(0.0);
    }
    m_line = line;
    m_state = state;
    m_message = message;
    // Keeps the time of an ended connection from showing when the next one starts.
    if (state != VpnState::Connected)
        m_timer.clear();
    relayout();
}

// The notice and card are prepared even when shown is false; relayout() then gives them no
// rectangles, so they are not painted.
void StatusPanel::setAccount(bool shown, const std::optional<StatusInfo> &info)
{
    m_accountShown = shown;
    m_notice = noticeFor(info);
    m_card = statusCardFor(info);
    relayout();
}

void StatusPanel::setTimerText(const QString &text)
{
    if (text == m_timer)
        return;
    m_timer = text;
    // Only the timer picture goes stale. The timer's row spans the full width and its height comes
    // from the font, so a new time needs no relayout.
    m_timerValid = false;
    update(m_timerRect.toAlignedRect());
}

void StatusPanel::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Works from top to bottom with y as the next free position. A part that is absent keeps a null
// rectangle, and the painting code tests for that instead of checking the state again.
void StatusPanel::relayout()
{
    const double w = width();
    const QFontMetricsF lineMetrics(uiFont(18, QFont::Normal, 1));
    double y = 0;
    m_lineRect = QRectF(0, y, w, lineMetrics.height());
    y += m_lineRect.height() + 8;
    m_timerRect = QRectF();
    // The row is reserved by state, not by text, so the parts below do not jump when the first
    // time arrives.
    if (m_state == VpnState::Connected) {
        const QFontMetricsF timerMetrics(uiFont(22, QFont::ExtraLight, 4));
        m_timerRect = QRectF(0, y, w, timerMetrics.height());
        y += m_timerRect.height();
    }
    m_messageRect = QRectF();
    if (!m_message.isEmpty()) {
        // The block is only measured here, so it needs no colour.
        TextBlock block(m_message, uiFont(12), QColor(), Qt::AlignHCenter);
        const QSizeF size = block.layout(w);
        m_messageRect = QRectF((w - size.width()) / 2, y, size.width(), size.height());
        y += size.height();
    }
    m_noticeRect = QRectF();
    m_cardRect = QRectF();
    if (m_accountShown) {
        y += 12;
        if (m_notice) {
            double inner = 0;
            TextBlock first(m_notice->firstLine, uiFont(13, m_notice->firstBold ? QFont::Bold : QFont::Normal),
                            QColor(), Qt::AlignLeft, m_notice->firstLineHeight);
            const QSizeF a = first.layout(w - 2 * boxPadX);
            // The box shrinks to its wider line. In a panel 400 wide, lines of 200 and 240 give a
            // box of 268, placed at x = 66.
            inner = a.width();
            double h = a.height();
            if (!m_notice->adminLine.isEmpty()) {
                TextBlock admin(m_notice->adminLine, uiFont(12), QColor(), Qt::AlignLeft);
                const QSizeF b = admin.layout(w - 2 * boxPadX);
                inner = std::max(inner, b.width());
                // The gap of 3 is repeated in paintStatic() when the second line is drawn.
                h += 3 + b.height();
            }
            const double bw = inner + 2 * boxPadX;
            m_noticeRect = QRectF((w - bw) / 2, y, bw, h + 2 * boxPadY);
            y += m_noticeRect.height();
        }
        // Added with or without a notice, so a card alone starts 22 pixels below the parts above
        // it.
        y += 10;
        CardItems items = cardItems(m_card);
        QSizeF inner;
        if (!m_card.available) {
            inner = items.unavailable.layout(w - 2 * boxPadX);
        } else {
            const double maxW = w - 2 * boxPadX;
            const std::vector<QSizeF> sizes = cardItemSizes(items, m_card.barFraction.has_value(), maxW);
            // paintStatic() must pass the same 16 and 10, or the items would not fit the box
            // measured here.
            inner = flowItems(sizes, maxW, 16, 10).size;
        }
        const double bw = std::min(w, inner.width() + 2 * boxPadX);
        m_cardRect = QRectF((w - bw) / 2, y, bw, inner.height() + 2 * boxPadY);
    }
    m_staticValid = false;
    m_timerValid = false;
    update();
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double t = fadeProgress();
    // Once the fade is over the line belongs to the still picture; before that it is drawn below
    // at partial opacity.
    const bool lineInStatic = t >= 1.0;
    const qreal dpr = devicePixelRatioF();
    // The picture depends on the content, the line's presence, the size and the pixel ratio, so a
    // change in one of them rebuilds it. A panel of 400 by 300 at ratio 2 needs an image of 800 by
    // 600, still painted in panel coordinates.
    if (!m_staticValid || m_staticWithLine != lineInStatic || m_staticSize != size() * dpr
        || m_staticDpr != dpr) {
        // The panel spans the window's width; what it shows is a column in the middle.
        QImage whole(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(dpr);
        whole.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is trimmed.
            QPainter sp(&whole);
            paintStatic(sp, lineInStatic);
        }
        m_static = trimTransparent(whole);
        m_staticSize = size() * dpr;
        m_staticDpr = dpr;
        m_staticWithLine = lineInStatic;
        m_staticValid = true;
    }
    m_static.draw(p);

    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();
    if (!lineInStatic) {
        // The status line cross-fading from the previous text.
        auto drawLine = [&](const StatusLine &line, double opacity) {
            if (opacity <= 0 || line.text.isEmpty())
                return;
            TextBlock block(line.text, uiFont(18, QFont::Normal, 1), line.color, Qt::AlignHCenter);
            const QSizeF size = block.layout(w);
            block.draw(p, QPointF((w - size.width()) / 2, m_lineRect.top()), opacity);
        };
        // At t = 0.25 the old text has opacity 0.75 and the new one 0.25.
        drawLine(m_previous, 1.0 - t);
        drawLine(m_line, t);
    }

    // Text set while not connected is not drawn, because the timer then has no rectangle.
    if (m_timerRect.isValid() && !m_timer.isEmpty()) {
        if (!m_timerValid || m_timerDpr != dpr) {
            // The row spans the panel; the time is a short word in its middle.
            QImage whole((m_timerRect.size() * dpr).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            whole.setDevicePixelRatio(dpr);
            whole.fill(Qt::transparent);
            {
                QPainter tp(&whole);
                paintTimer(tp);
            }
            m_timerPicture = trimTransparent(whole);
            m_timerDpr = dpr;
            m_timerValid = true;
        }
        p.save();
        // paintTimer() draws from the row's own corner, so the painter is moved there first.
        p.translate(m_timerRect.topLeft());
        m_timerPicture.draw(p);
        p.restore();
    }
}

void StatusPanel::paintTimer(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = m_timerRect.width();
    TextBlock block(m_timer, uiFont(22, QFont::ExtraLight, 4), withAlpha(theme::orange, 0.90), Qt::AlignHCenter);
    const QSizeF size = block.layout(w);
    block.draw(p, QPointF((w - size.width()) / 2, 0));
}

// Paints into the still picture at the rectangles from relayout(), which must have run for the
// current content and size.
void StatusPanel::paintStatic(QPainter &p, bool withLine)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();

    if (withLine) {
        TextBlock block(m_line.text, uiFont(18, QFont::Normal, 1), m_line.color, Qt::AlignHCenter);
        const QSizeF size = block.layout(w);
        block.draw(p, QPointF((w - size.width()) / 2, m_lineRect.top()));
    }
    if (m_messageRect.isValid()) {
        TextBlock block(m_message, uiFont(12), withAlpha(theme::white, 0.38), Qt::AlignHCenter);
        // The block is laid out at the panel's width, as when it was measured, so its lines break
        // in the same places.
        block.layout(w);
        block.draw(p, m_messageRect.topLeft());
    }
    auto box = [&](const QRectF &r, const QColor &fill, const QColor &border) {
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // A pen 1 wide reaches half a pixel to each side, so the inset of 0.5 keeps the outline
        // within the rectangle.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);
    };
    if (m_noticeRect.isValid() && m_notice) {
        box(m_noticeRect, m_notice->fill, m_notice->border);
        // Taking off the padding gives back the width of the wider line found in relayout().
        const double inner = m_noticeRect.width() - 2 * boxPadX;
        TextBlock first(m_notice->firstLine, uiFont(13, m_notice->firstBold ? QFont::Bold : QFont::Normal),
                        m_notice->firstColor, Qt::AlignLeft, m_notice->firstLineHeight);
        const QSizeF a = first.layout(inner);
        const QPointF origin = m_noticeRect.topLeft() + QPointF(boxPadX, boxPadY);
        first.draw(p, origin);
        if (!m_notice->adminLine.isEmpty()) {
            TextBlock admin(m_notice->adminLine, uiFont(12), withAlpha(theme::white, 0.60), Qt::AlignLeft);
            admin.layout(inner);
            admin.draw(p, origin + QPointF(0, a.height() + 3));
        }
    }
    if (m_cardRect.isValid()) {
        box(m_cardRect, withAlpha(theme::white, 0.04), withAlpha(theme::white, 0.10));
        CardItems items = cardItems(m_card);
        const QPointF origin = m_cardRect.topLeft() + QPointF(boxPadX, boxPadY);
        const double maxW = m_cardRect.width() - 2 * boxPadX;
        // This branch leaves the function, so the card has to remain the last part painted here.
        if (!m_card.available) {
            items.unavailable.layout(maxW);
            items.unavailable.draw(p, origin);
            return;
        }
        // This call also lays out the blocks, which the draw calls below depend on.
        const std::vector<QSizeF> sizes = cardItemSizes(items, m_card.barFraction.has_value(), maxW);
        const Flow flow = flowItems(sizes, maxW, 16, 10);

        // Chip: a pill outline around its label.
        const QRectF chipRect(origin + flow.positions[0], sizes[0]);
        p.setPen(QPen(withAlpha(m_card.chipColor.rgb(), 0.5), 1.3));
        p.setBrush(Qt::NoBrush);
        const double r = chipRect.height() / 2;
        // Half the height as radius makes the ends round, and 0.65 is half of the 1.3 pen.
        p.drawRoundedRect(chipRect.adjusted(0.65, 0.65, -0.65, -0.65), r, r);
        items.chip.draw(p, chipRect.topLeft() + QPointF(chipPadX, chipPadY));

        items.days.draw(p, origin + flow.positions[1]);
        const QPointF trafficAt = origin + flow.positions[2];
        if (m_card.barFraction) {
            const QRectF track(trafficAt, QSizeF(barWidth, barHeight));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme::white, 0.10));
            p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
            // A fraction of 0.5 fills 65 of the 130 pixels, and 1.2 fills the whole track. At zero
            // nothing is drawn over the track.
            const double filled = barWidth * std::clamp(*m_card.barFraction, 0.0, 1.0);
            if (filled > 0) {
                p.setBrush(m_card.barColor);
                p.drawRoundedRect(QRectF(trafficAt, QSizeF(filled, barHeight)), barHeight / 2, barHeight / 2);
            }
            // The offset of 10 matches the bar and gap counted in cardItemSizes().
            items.traffic.draw(p, trafficAt + QPointF(0, barHeight + 4));
        } else {
            items.traffic.draw(p, trafficAt);
        }
        // The fourth position exists only when cardItemSizes() added the devices item, so both
        // places must test the same condition.
        if (!items.devices.isNull())
            items.devices.draw(p, origin + flow.positions[3]);
    }
}

} // namespace velto

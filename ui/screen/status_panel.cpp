#include "status_panel.h"

#include "text_block.h"
#include "texts.h"
#include "theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velto {

namespace {

#ifdef Q_OS_WIN
const QString emojiFamily = QStringLiteral("Segoe UI Emoji");
#else
const QString emojiFamily = QStringLiteral("Noto Color Emoji");
#endif

// Box paddings and corner radii of the notice and the card.
constexpr double boxPadX = 14;
constexpr double boxPadY = 10;
constexpr double boxRadius = 12;
constexpr double chipPadX = 10;
constexpr double chipPadY = 3;
constexpr double barWidth = 130;
constexpr double barHeight = 6;

QString pad2(qint64 v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QColor chipColorOf(const QString &state)
{
    if (state == QLatin1String("active"))
        return QColor::fromRgba(theme::statusGreen);
    if (state == QLatin1String("suspended"))
        return QColor::fromRgba(theme::statusAmber);
    return QColor::fromRgba(theme::statusRose);
}

std::optional<QString> stateLabel(const QString &state)
{
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("active"), strings::labelActive},
        {QStringLiteral("expired"), strings::labelExpired},
        {QStringLiteral("quota"), strings::labelQuota},
        {QStringLiteral("suspended"), strings::labelSuspended},
        {QStringLiteral("banned"), strings::labelBanned},
        {QStringLiteral("disabled"), strings::labelDisabled},
    };
    for (const auto &[key, label] : labels)
        if (key == state)
            return label;
    return std::nullopt;
}

// What the card lays out: one entry per item, in order, with the blocks that paint it.
struct CardItems {
    TextBlock chip;
    TextBlock days;
    TextBlock traffic;  // the text under the bar, or the used text without a quota
    TextBlock devices;
    TextBlock unavailable;
};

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
    std::vector<QSizeF> sizes;
    const QSizeF chip = items.chip.layout(maxW);
    sizes.push_back(chip + QSizeF(2 * chipPadX, 2 * chipPadY));
    sizes.push_back(items.days.layout(maxW));
    const QSizeF traffic = items.traffic.layout(maxW);
    sizes.push_back(withBar ? QSizeF(std::max(barWidth, traffic.width()), barHeight + 4 + traffic.height())
                            : traffic);
    if (!items.devices.isNull())
        sizes.push_back(items.devices.layout(maxW));
    return sizes;
}

} // namespace

QFont uiFont(double px, int weight, double letterSpacing)
{
    QFont font;
    font.setFamilies({QStringLiteral("Vazirmatn"), emojiFamily});
    if (px == std::floor(px))
        font.setPixelSize(int(px));
    else
        font.setPointSizeF(px * 72.0 / 96.0);  // Qt's logical DPI is 96
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QColor withAlpha(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

Flow flowItems(const std::vector<QSizeF> &sizes, double maxWidth, double spacing, double runSpacing)
{
    Flow flow;
    flow.positions.resize(sizes.size());
    double y = 0;
    double widest = 0;
    size_t lineStart = 0;
    while (lineStart < sizes.size()) {
        // Take items while the next one fits; a line always holds at least one.
        size_t end = lineStart;
        double x = 0;
        double lineHeight = 0;
        while (end < sizes.size()) {
            const double w = sizes[end].width();
            const double next = end == lineStart ? w : x + spacing + w;
            if (end > lineStart && next > maxWidth)
                break;
            x = next;
            lineHeight = std::max(lineHeight, sizes[end].height());
            ++end;
        }
        double left = 0;
        for (size_t i = lineStart; i < end; ++i) {
            flow.positions[i] = QPointF(left, y + (lineHeight - sizes[i].height()) / 2);
            left += sizes[i].width() + spacing;
        }
        widest = std::max(widest, x);
        y += lineHeight;
        lineStart = end;
        if (lineStart < sizes.size())
            y += runSpacing;
    }
    flow.size = QSizeF(widest, y);
    return flow;
}

StatusPanel::StatusPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_line = status(VpnState::Disconnected);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(int(theme::statusFade.count()));
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this] { update(m_lineRect.toAlignedRect()); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { update(); });
}

QString StatusPanel::fmt(std::chrono::microseconds elapsed)
{
    const qint64 u = std::max<qint64>(0, elapsed.count());
    const qint64 h = u / 3'600'000'000LL;
    const qint64 m = (u / 60'000'000LL) % 60;
    const qint64 s = (u / 1'000'000LL) % 60;
    QString text;
    if (h >= 1)
        text = pad2(h) + QLatin1Char(':');
    return text + pad2(m) + QLatin1Char(':') + pad2(s);
}

QString StatusPanel::amount(qint64 bytes)
{
    // Left-to-right isolates: without them the bidi rules pull the second number into the Persian
    // word's run, and "13.7 GB از 50.0 GB" shows as "13.7 GB 50.0 از GB".
    return QChar(0x2066) + fb(bytes) + QChar(0x2069);
}

QString StatusPanel::fb(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double v = double(bytes);
    int i = 0;
    while (v >= 1024 && i < 4) {
        v /= 1024;
        ++i;
    }
    const QString unit = QLatin1Char(' ') + QLatin1String(units[i]);
    if (bytes < 0)  // below 1024, so a whole number as it stands
        return QString::number(v, 'f', 0) + unit;
    // v is the double of `bytes` divided by 2^(10 i) exactly, so round from that exact fraction:
    // to nearest, and up on a tie.
    const auto m = static_cast<std::uint64_t>(double(bytes));
    const int shift = 10 * i;
    const std::uint64_t one = std::uint64_t(1) << shift;
    std::uint64_t whole = m >> shift;
    const std::uint64_t frac = m & (one - 1);
    if (i < 2) {
        if (shift > 0 && frac * 2 >= one)
            ++whole;
        return QString::number(whole) + unit;
    }
    const std::uint64_t scaled = frac * 10;
    std::uint64_t tenths = scaled >> shift;
    if ((scaled & (one - 1)) * 2 >= one)
        ++tenths;
    if (tenths == 10) {
        ++whole;
        tenths = 0;
    }
    return QString::number(whole) + QLatin1Char('.') + QString::number(tenths) + unit;
}

StatusLine StatusPanel::status(VpnState state)
{
    switch (state) {
    case VpnState::Connecting:
        return {strings::lineConnecting, withAlpha(theme::white, 0.70)};
    case VpnState::Connected:
        return {strings::lineConnected, QColor::fromRgba(theme::amber)};
    case VpnState::Error:
        return {strings::lineError, QColor::fromRgba(theme::statusRed)};
    case VpnState::Disconnected:
        break;
    }
    return {strings::lineDisconnected, withAlpha(theme::white, 0.70)};
}

std::optional<Notice> StatusPanel::notice(const std::optional<StatusInfo> &info)
{
    if (!info)
        return std::nullopt;
    Notice n;
    if (info->state == QLatin1String("active")) {
        if (info->announce.isEmpty())
            return std::nullopt;
        n.fill = withAlpha(theme::orange, 0.08);
        n.border = withAlpha(theme::orange, 0.35);
        n.firstLine = strings::announcePrefix + info->announce;
        n.firstColor = QColor::fromRgba(theme::white);
        n.firstLineHeight = 1.6;
        return n;
    }
    const QString &state = info->state;
    const bool amber = state == QLatin1String("suspended") || state == QLatin1String("quota");
    const QRgb c = amber ? theme::statusAmber : theme::statusRose;
    QString symbol = strings::symbolOther;
    if (state == QLatin1String("banned"))
        symbol = strings::symbolBanned;
    else if (state == QLatin1String("expired"))
        symbol = strings::symbolExpired;
    else if (state == QLatin1String("quota"))
        symbol = strings::symbolQuota;
    else if (state == QLatin1String("suspended"))
        symbol = strings::symbolSuspended;
    QString line;
    if (!info->userNote.isEmpty())
        line = info->userNote;
    else if (const auto label = stateLabel(state))
        line = strings::accountStatePrefix + *label;
    n.fill = withAlpha(c, 0.10);
    n.border = withAlpha(c, 0.45);
    n.firstLine = symbol + QLatin1Char(' ') + line;
    n.firstColor = QColor::fromRgba(c);
    n.firstBold = true;
    if (!info->adminNote.isEmpty())
        n.adminLine = strings::adminNotePrefix + info->adminNote;
    return n;
}

StatusCardContent StatusPanel::statusCard(const std::optional<StatusInfo> &info)
{
    StatusCardContent card;
    if (!info) {
        card.unavailableText = strings::statusUnavailable;
        return card;
    }
    card.available = true;
    card.chipLabel = stateLabel(info->state).value_or(info->state);
    card.chipColor = chipColorOf(info->state);
    card.days = info->daysLeft
        ? strings::daysPrefix + QString::number(*info->daysLeft) + strings::daysSuffix
        : strings::daysNotStarted;
    if (!info->quota || *info->quota <= 0) {
        card.usedText = strings::usedPrefix + fb(info->used);
    } else {
        const double pct = info->quotaPct().value_or(0.0);
        card.barFraction = pct;
        card.barColor = QColor::fromRgba(pct > 0.9 ? theme::statusRose : theme::orange);
        card.barText = StatusPanel::amount(info->used) + strings::usedOf + StatusPanel::amount(*info->quota);
    }
    if (info->maxIps > 0)
        card.devices = strings::devicesPrefix + QString::number(info->devicesOnline)
            + strings::devicesSeparator + QString::number(info->maxIps);
    return card;
}

void StatusPanel::setTunnel(VpnState state, const QString &message)
{
    const StatusLine line = status(state);
    if (line.text != m_line.text) {
        m_previous = m_line;
        m_fade.stop();
        m_fade.start();
    }
    m_line = line;
    m_state = state;
    m_message = message;
    if (state != VpnState::Connected)
        m_timer.clear();
    relayout();
}

void StatusPanel::setAccount(bool shown, const std::optional<StatusInfo> &info)
{
    m_accountShown = shown;
    m_notice = notice(info);
    m_card = statusCard(info);
    relayout();
}

void StatusPanel::setTimerText(const QString &text)
{
    if (text == m_timer)
        return;
    m_timer = text;
    m_timerValid = false;
    update(m_timerRect.toAlignedRect());
}

void StatusPanel::resizeEvent(QResizeEvent *)
{
    relayout();
}

void StatusPanel::relayout()
{
    const double w = width();
    const QFontMetricsF lineMetrics(uiFont(18, QFont::Normal, 1));
    double y = 0;
    m_lineRect = QRectF(0, y, w, lineMetrics.height());
    y += m_lineRect.height() + 8;
    m_timerRect = QRectF();
    if (m_state == VpnState::Connected) {
        const QFontMetricsF timerMetrics(uiFont(22, QFont::ExtraLight, 4));
        m_timerRect = QRectF(0, y, w, timerMetrics.height());
        y += m_timerRect.height();
    }
    m_messageRect = QRectF();
    if (!m_message.isEmpty()) {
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
            inner = a.width();
            double h = a.height();
            if (!m_notice->adminLine.isEmpty()) {
                TextBlock admin(m_notice->adminLine, uiFont(12), QColor(), Qt::AlignLeft);
                const QSizeF b = admin.layout(w - 2 * boxPadX);
                inner = std::max(inner, b.width());
                h += 3 + b.height();
            }
            const double bw = inner + 2 * boxPadX;
            m_noticeRect = QRectF((w - bw) / 2, y, bw, h + 2 * boxPadY);
            y += m_noticeRect.height();
        }
        y += 10;
        CardItems items = cardItems(m_card);
        QSizeF inner;
        if (!m_card.available) {
            inner = items.unavailable.layout(w - 2 * boxPadX);
        } else {
            const double maxW = w - 2 * boxPadX;
            const std::vector<QSizeF> sizes = cardItemSizes(items, m_card.barFraction.has_value(), maxW);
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
    const bool lineInStatic = t >= 1.0;
    const qreal dpr = devicePixelRatioF();
    if (!m_staticValid || m_staticWithLine != lineInStatic || m_static.devicePixelRatio() != dpr
        || m_static.size() != size() * dpr) {
        m_static = QPixmap(size() * dpr);
        m_static.setDevicePixelRatio(dpr);
        m_static.fill(Qt::transparent);
        QPainter sp(&m_static);
        paintStatic(sp, lineInStatic);
        m_staticWithLine = lineInStatic;
        m_staticValid = true;
    }
    p.drawPixmap(0, 0, m_static);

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
        drawLine(m_previous, 1.0 - t);
        drawLine(m_line, t);
    }

    if (m_timerRect.isValid() && !m_timer.isEmpty()) {
        if (!m_timerValid || m_timerPicture.devicePixelRatio() != dpr) {
            m_timerPicture = QPixmap((m_timerRect.size() * dpr).toSize() + QSize(1, 1));
            m_timerPicture.setDevicePixelRatio(dpr);
            m_timerPicture.fill(Qt::transparent);
            QPainter tp(&m_timerPicture);
            paintTimer(tp);
            m_timerValid = true;
        }
        p.drawPixmap(m_timerRect.topLeft(), m_timerPicture);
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
        block.layout(w);
        block.draw(p, m_messageRect.topLeft());
    }
    auto box = [&](const QRectF &r, const QColor &fill, const QColor &border) {
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);
    };
    if (m_noticeRect.isValid() && m_notice) {
        box(m_noticeRect, m_notice->fill, m_notice->border);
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
        if (!m_card.available) {
            items.unavailable.layout(maxW);
            items.unavailable.draw(p, origin);
            return;
        }
        const std::vector<QSizeF> sizes = cardItemSizes(items, m_card.barFraction.has_value(), maxW);
        const Flow flow = flowItems(sizes, maxW, 16, 10);

        // Chip: a pill outline around its label.
        const QRectF chipRect(origin + flow.positions[0], sizes[0]);
        p.setPen(QPen(withAlpha(m_card.chipColor.rgb(), 0.5), 1.3));
        p.setBrush(Qt::NoBrush);
        const double r = chipRect.height() / 2;
        p.drawRoundedRect(chipRect.adjusted(0.65, 0.65, -0.65, -0.65), r, r);
        items.chip.draw(p, chipRect.topLeft() + QPointF(chipPadX, chipPadY));

        items.days.draw(p, origin + flow.positions[1]);
        const QPointF trafficAt = origin + flow.positions[2];
        if (m_card.barFraction) {
            const QRectF track(trafficAt, QSizeF(barWidth, barHeight));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme::white, 0.10));
            p.drawRoundedRect(track, barHeight / 2, barHeight / 2);
            const double filled = barWidth * std::clamp(*m_card.barFraction, 0.0, 1.0);
            if (filled > 0) {
                p.setBrush(m_card.barColor);
                p.drawRoundedRect(QRectF(trafficAt, QSizeF(filled, barHeight)), barHeight / 2, barHeight / 2);
            }
            items.traffic.draw(p, trafficAt + QPointF(0, barHeight + 4));
        } else {
            items.traffic.draw(p, trafficAt);
        }
        if (!items.devices.isNull())
            items.devices.draw(p, origin + flow.positions[3]);
    }
}

} // namespace velto

#pragma once

#include "status_service.h"
#include "vpn_state.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

namespace velto {

// The screen's font at a size in logical pixels: Vazirmatn with the colour emoji font behind it.
QFont uiFont(double px, int weight = QFont::Normal, double letterSpacing = 0);

// A colour with its opacity replaced by `opacity`.
QColor withAlpha(QRgb rgb, double opacity);

// The status line for one tunnel state.
struct StatusLine {
    QString text;
    QColor color;
};

// The notice box: an announcement, or why the account is not active.
struct Notice {
    QColor fill;
    QColor border;
    QString firstLine;
    QColor firstColor;
    bool firstBold = false;
    double firstLineHeight = 0;  // times the font size; 0 keeps the font's own
    QString adminLine;           // empty: no second line
};

// What the status card shows.
struct StatusCardContent {
    bool available = false;  // false: only the unavailable text
    QString unavailableText;
    QString chipLabel;
    QColor chipColor;
    QString days;
    QString usedText;                  // traffic without a quota; empty when the bar is shown
    std::optional<double> barFraction; // traffic against a quota
    QColor barColor;
    QString barText;
    QString devices;                   // empty: no devices item
};

// Items of a wrapping row laid out left to right.
struct Flow {
    std::vector<QPointF> positions;  // top-left of each item
    QSizeF size;                     // widest line by total height
};
Flow flowItems(const std::vector<QSizeF> &sizes, double maxWidth, double spacing, double runSpacing);

// The column under the orb: the tunnel's status line, timer and message; the account notice and
// the status card. Everything is painted here; per frame only the timer's strip repaints.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    static QString fmt(std::chrono::microseconds elapsed);
    static QString fb(qint64 bytes);
    // fb() as a left-to-right island inside Persian text.
    static QString amount(qint64 bytes);
    static StatusLine status(VpnState state);
    static std::optional<Notice> notice(const std::optional<StatusInfo> &info);
    static StatusCardContent statusCard(const std::optional<StatusInfo> &info);

    // A rebuild: the tunnel's state and message, and whether the notice and the card are shown.
    void setTunnel(VpnState state, const QString &message);
    void setAccount(bool shown, const std::optional<StatusInfo> &info);
    // The timer's text, set at every frame while connected.
    void setTimerText(const QString &text);

    QString statusText() const { return m_line.text; }
    QString timerText() const { return m_timer; }
    QString messageText() const { return m_message; }
    bool timerShown() const { return m_state == VpnState::Connected; }
    bool accountShown() const { return m_accountShown; }
    // Where the parts stand, in the panel's coordinates (empty when absent).
    QRectF noticeRect() const { return m_noticeRect; }
    QRectF cardRect() const { return m_cardRect; }
    QRectF timerRect() const { return m_timerRect; }
    // 0 at the start of a status text fade, 1 when it is done.
    double fadeProgress() const { return m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    // What does not change between rebuilds is painted once into a picture; the backdrop under
    // the panel repaints every frame, and with it the panel.
    void paintStatic(QPainter &painter, bool withLine);
    void paintTimer(QPainter &painter);

    VpnState m_state = VpnState::Disconnected;
    StatusLine m_line;
    StatusLine m_previous;  // fading out
    QVariantAnimation m_fade;
    QString m_timer;
    QString m_message;
    bool m_accountShown = false;
    std::optional<Notice> m_notice;
    StatusCardContent m_card;
    QRectF m_lineRect, m_timerRect, m_messageRect, m_noticeRect, m_cardRect;
    QPixmap m_static;       // message, notice, card, and the status line when not fading
    bool m_staticWithLine = false;
    bool m_staticValid = false;
    QPixmap m_timerPicture;
    bool m_timerValid = false;
};

} // namespace velto

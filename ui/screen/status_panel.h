#pragma once

#include "animation_controller.h"
#include "status_display.h"
#include "status_service.h"
#include "trimmed_picture.h"
#include "vpn_state.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace velto {

class FrameTicker;

// The column under the orb: the tunnel's status line, timer and message; the account notice and
// the status card. Everything is painted here; per frame only the timer's strip repaints.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget *parent = nullptr);

    // The screen's frame clock, which runs the status line's cross-fade. Without one a new line
    // shows at once.
    void follow(FrameTicker *ticker);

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
    double fadeProgress() const { return m_fade.isAnimating() ? m_fade.value() : 1.0; }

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
    AnimationController m_fade;
    QPointer<FrameTicker> m_ticker;
    QString m_timer;
    QString m_message;
    bool m_accountShown = false;
    std::optional<Notice> m_notice;
    StatusCardContent m_card;
    QRectF m_lineRect, m_timerRect, m_messageRect, m_noticeRect, m_cardRect;
    TrimmedPicture m_static;  // message, notice, card, and the status line when not fading
    QSize m_staticSize;       // the panel in device pixels, and their ratio, when it was painted
    qreal m_staticDpr = 0;
    bool m_staticWithLine = false;
    bool m_staticValid = false;
    TrimmedPicture m_timerPicture;
    qreal m_timerDpr = 0;
    bool m_timerValid = false;
};

} // namespace velto

/*
 * Covers the parent widget with a dimming layer and a centred box, and turns the user's choice
 * into one stored answer. The constructor builds the box, watches the parent for resizes and shows
 * the dialog, so creating the object opens it. The two buttons, a press beside the box and Escape
 * end in close(), which stores the answer, emits finished() and schedules deletion. The answer has
 * to be read before control returns to the event loop, normally while handling finished().
 */
#include "overlay_dialog.h"

#include "colour.h"
#include "filled_button.h"
#include "paragraph.h"
#include "text_block.h"
#include "theme.h"
#include "ui_font.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velto {

namespace {

class TextButton : public QAbstractButton {
public:
    TextButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(uiFont(14));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // The 24 leaves 12 pixels on each side of the centred text.
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 24, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(theme::orange, isDown() ? 0.16 : 0.08));
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        p.setPen(QColor::fromRgba(theme::orange));
        p.drawText(QRectF(rect()), readingText(text()), readingOption(text(), Qt::AlignCenter));
    }
};

class DialogBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(theme::dialogBackground));
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

} // namespace

// The parent must not be null: its events are filtered and its rectangle sets the dialog's size.
OverlayDialog::OverlayDialog(const Content &content, QWidget *parent)
    : QWidget(parent), m_box(new DialogBox(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto *title = new Paragraph(uiFont(20, content.titleBold ? QFont::Bold : QFont::Normal),
                                QColor::fromRgba(theme::white), Qt::AlignLeft, 0, m_box);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setText(content.title);
    layout->addWidget(title);

    auto *body = new Paragraph(uiFont(14), withAlpha(theme::white, 0.70), Qt::AlignLeft,
                               content.bodyLineHeight, m_box);
    body->setObjectName(QStringLiteral("dialogBody"));
    body->setText(content.body);
    layout->addWidget(body);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    auto *cancel = new TextButton(content.textAction, m_box);
    cancel->setObjectName(QStringLiteral("dialogTextAction"));
    auto *confirm = new FilledButton(content.filledAction, m_box);
    confirm->setObjectName(QStringLiteral("dialogFilledAction"));
    confirm->setFont(uiFont(14, content.filledBold ? QFont::Bold : QFont::Normal));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);

    connect(cancel, &QAbstractButton::clicked, this, [this] { close(false); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { close(true); });

    // Placing before show() puts the first frame in its final position; raise() lifts it over its
    // siblings, and setFocus() brings Escape here.
    parent->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

QRect OverlayDialog::boxGeometry() const
{
    return m_box->geometry();
}

void OverlayDialog::place()
{
    setGeometry(parentWidget()->rect());
    // A 360-pixel window gives a box of 312, 600 gives 400, and 300 gives the minimum of 280. The
    // height is then asked for that width, because the paragraphs wrap.
    const int w = std::clamp(width() - 48, 280, 400);
    const int h = m_box->layout()->totalHeightForWidth(w);
    m_box->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The parent already has its new size when this event arrives. The event is passed on, so the
    // parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));  // the barrier, black at 54 %
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    // Presses on the box's background bubble up to here because DialogBox does not handle them, so
    // the position has to be tested.
    if (!m_box->geometry().contains(event->position().toPoint()))
        close(std::nullopt);
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close(std::nullopt);
    else
        QWidget::keyPressEvent(event);
}

void OverlayDialog::close(std::optional<bool> answer)
{
    // A second call keeps the first answer and emits nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Stored before finished() so that its handlers can read it. deleteLater() keeps the dialog,
    // and the button whose click may have led here, alive until the signals have returned.
    m_answer = answer;
    hide();
    Q_EMIT finished();
    deleteLater();
}

} // namespace velto

/*
 * Paints the screen's text, spinner, buttons and modal dialog by hand with QPainter. Paragraphs
 * measure and draw through the same layout routine, so the height they report is the height they
 * use. The gradient texts are drawn into a pixmap that is kept until the widget's size or pixel
 * ratio changes. The dialog is put together from these paragraphs and buttons and keeps itself
 * fitted to its parent through an event filter. Its buttons, Escape and a click beside the box all
 * end in one closing routine, which stores the answer before it signals that the dialog is
 * finished.
 */
#include "home_widgets.h"

#include "status_panel.h"
#include "text_block.h"
#include "texts.h"
#include "theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace velto {

// --- Paragraph ---------------------------------------------------------------------------------

Paragraph::Paragraph(const QFont &font, const QColor &color, Qt::Alignment align, double lineHeight,
                     QWidget *parent)
    : QWidget(parent), m_color(color), m_align(align), m_lineHeight(lineHeight)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text gets taller as it gets narrower, so a layout has to ask heightForWidth()
    // instead of relying on the size hint's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Paragraph::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // New text may need another height, so the surrounding layout is told as well as the widget
    // being repainted.
    updateGeometry();
    update();
}

// Breaks the text into lines of the given width, stacks them from y = 0 and returns the total
// height. The caller must construct the layout with readingText(m_text), because the text option
// set here is derived from the same text.
double Paragraph::lay(QTextLayout &layout, double width) const
{
    layout.setTextOption(readingOption(m_text, m_align));
    layout.setFont(font());
    // A factor of 1.5 with a font that resolves to 14 pixels gives slots of 21 pixels. A factor of
    // 0 or less leaves each line its own height.
    const double lineHeight = m_lineHeight > 0 ? m_lineHeight * QFontInfo(font()).pixelSize() : 0;
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so it has to come before the line's height is
        // read. The floor of one pixel covers a widget that has no width yet.
        line.setLineWidth(std::max(1.0, width));
        const double h = lineHeight > 0 ? lineHeight : line.height();
        // The spare height is split evenly above and below: a 17-pixel line in a 21-pixel slot
        // starts 2 pixels down. If the slot is smaller than the line, the offset turns negative
        // and neighbouring lines close up.
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
    }
    layout.endLayout();
    return y;
}

int Paragraph::heightForWidth(int width) const
{
    // An empty paragraph claims no height and is not laid out at all.
    if (m_text.isEmpty())
        return 0;
    QTextLayout layout(readingText(m_text));
    return int(std::ceil(lay(layout, width)));
}

int Paragraph::naturalWidth() const
{
    QTextLayout layout(readingText(m_text));
    // A million pixels is wide enough that in practice only breaks within the text end a line.
    // naturalTextWidth() then measures the text without the unused width.
    lay(layout, 1e6);
    double widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return int(std::ceil(widest));
}

QSize Paragraph::sizeHint() const
{
    const int w = naturalWidth();
    // The hint pairs the unwrapped width with the height at that width; a narrower widget gets its
    // height from heightForWidth() instead.
    return {w, heightForWidth(std::max(1, w))};
}

void Paragraph::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QTextLayout layout(readingText(m_text));
    lay(layout, width());
    p.setPen(m_color);
    layout.draw(&p, QPointF(0, 0));
}

// --- Spinner -----------------------------------------------------------------------------------

Spinner::Spinner(QColor color, double strokeWidth, QWidget *parent)
    : QWidget(parent), m_color(color), m_stroke(strokeWidth)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(theme::frameInterval);
    // QWidget::update has several overloads, so the one without arguments is selected by type.
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Each showing restarts the motion from zero, where the arc is 20° long. The timer runs only
// between show and hide, so a hidden spinner causes no repaints.
void Spinner::showEvent(QShowEvent *)
{
    m_started = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The angles follow from elapsed time and not from a count of frames, so late or merged timer
    // ticks make the motion coarser but not slower.
    const double t = double(QDateTime::currentMSecsSinceEpoch() - m_started) / 1000.0;
    // The pen is centred on the arc, so half the stroke must fit on either side: an 18-pixel
    // widget with a stroke of 2 gets a 16-pixel circle, inset by 1.
    const double side = std::min(width(), height()) - m_stroke;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    // The arc turns once every 1.4 s and its length breathes between 20° and 270°.
    const double head = std::fmod(t / 1.4, 1.0) * 360.0;
    // The cosine takes 1.3 s per cycle: at 0 s the length is 20°, at 0.65 s it is 20 + 250 = 270°.
    // As the turn takes 1.4 s, the two drift against each other and the pattern does not repeat
    // with each turn.
    const double sweep = 20.0 + 250.0 * (0.5 - 0.5 * std::cos(t * 2 * std::numbers::pi / 1.3));
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // drawArc() counts in sixteenths of a degree, counter-clockwise. Negating the start makes the
    // arc travel clockwise, and the positive sweep trails behind it.
    p.drawArc(r, int(-head * 16), int(sweep * 16));
}

// --- Gradient wordmark -------------------------------------------------------------------------

namespace {

// Fills the letters' outline instead of drawing text, so that the gradient can run from the left
// edge of the first visible shape to the right edge of the last.
void paintGradientText(QPainter &p, const QString &text, const QFont &font, QPointF topLeft)
{
    QPainterPath path;
    const QFontMetricsF metrics(font);
    // addText() places the baseline, so the ascent is added to turn the given top-left corner into
    // one.
    path.addText(topLeft + QPointF(0, metrics.ascent()), font, text);
    const QRectF bounds = path.boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
    gradient.setColorAt(0, QColor::fromRgba(theme::amber));
    gradient.setColorAt(1, QColor::fromRgba(theme::orange));
    p.fillPath(path, gradient);
}

// Paints the widget from a picture drawn once per size and pixel ratio.
template<typename Draw>
void paintCached(QWidget &widget, QPixmap &picture, Draw draw)
{
    const qreal dpr = widget.devicePixelRatioF();
    // The picture is sized in device pixels but painted in widget units: 100 × 40 at a ratio of 2
    // makes 200 × 80 pixels. A null pixmap has no size, so the first paint of a visible widget
    // fills it. Nothing but size and ratio causes a redraw, so `draw` must not depend on other
    // things that change later.
    if (picture.size() != widget.size() * dpr || picture.devicePixelRatio() != dpr) {
        picture = QPixmap(widget.size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        draw(painter);
    }
    // By now the painter on the picture has gone out of scope, so the pixmap is no longer being
    // painted on when it is drawn.
    QPainter(&widget).drawPixmap(0, 0, picture);
}

QFont wordmarkFont() { return uiFont(32, QFont::ExtraLight, 14); }
QFont taglineFont() { return uiFont(9, QFont::Normal, 5); }

} // namespace

GradientText::GradientText(const QString &text, const QFont &font, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GradientText::sizeHint() const
{
    const QFontMetricsF m(font());
    // This width still includes the spacing after the last letter; paintEvent() takes it off again
    // when centring.
    return QSize(int(std::ceil(m.horizontalAdvance(m_text))), int(std::ceil(m.height())));
}

void GradientText::paintEvent(QPaintEvent *)
{
    paintCached(*this, m_picture, [this](QPainter &picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        // Letter spacing trails the last letter too; centre the letters themselves.
        const double w = QFontMetricsF(font()).horizontalAdvance(m_text) - font().letterSpacing();
        paintGradientText(picture, m_text, font(), QPointF((width() - w) / 2, 0));
    });
}

Wordmark::Wordmark(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize Wordmark::sizeHint() const
{
    const QFontMetricsF word(wordmarkFont());
    const QFontMetricsF tag(taglineFont());
    const double w = std::max(word.horizontalAdvance(strings::wordmark), tag.horizontalAdvance(strings::tagline));
    // The height is the wordmark, a gap of 6 and the tagline. paintWord() uses the same gap, so
    // the two must change together.
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(word.height() + 6 + tag.height())));
}

void Wordmark::paintEvent(QPaintEvent *)
{
    paintCached(*this, m_picture, [this](QPainter &picture) { paintWord(picture); });
}

void Wordmark::paintWord(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont word = wordmarkFont();
    const QFontMetricsF wm(word);
    // Letter spacing trails the last letter too; centre the letters themselves.
    const double ww = wm.horizontalAdvance(strings::wordmark) - word.letterSpacing();
    paintGradientText(p, strings::wordmark, word, QPointF((width() - ww) / 2, 0));

    const QFont tag = taglineFont();
    const QFontMetricsF tm(tag);
    const double tw = tm.horizontalAdvance(strings::tagline) - tag.letterSpacing();
    p.setFont(tag);
    p.setPen(withAlpha(theme::orange, 0.60));
    // drawText() also wants a baseline: the wordmark's full height, the gap of 6, then the
    // tagline's own ascent.
    p.drawText(QPointF((width() - tw) / 2, wm.height() + 6 + tm.ascent()), strings::tagline);
}

// --- Icons -------------------------------------------------------------------------------------

SignOutButton::SignOutButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with Tab, but clicking it does not take the focus from another
    // widget.
    setFocusPolicy(Qt::TabFocus);
    // The button has no text, so this name is what assistive technology can read out.
    setAccessibleName(strings::signOutTitle);
    resize(sizeHint());
}

void SignOutButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(theme::white, isDown() ? 0.12 : 0.06));
        p.drawEllipse(rect());
    }
    // A 20-pixel log-out glyph: an open door frame on the left, an arrow leaving to the right.
    const double s = 20.0 / 24.0;
    // The shift happens before the scaling and is therefore in widget pixels: a 40-pixel button
    // starts the glyph at 10. The 24-unit drawing grid then shrinks to 20 pixels, and the 2-unit
    // pen with it to about 1.7.
    p.translate((width() - 20) / 2.0, (height() - 20) / 2.0);
    p.scale(s, s);
    QPen pen(withAlpha(theme::white, 0.45), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // One path, stroked once: where the shaft meets the head the see-through pen would
    // otherwise cover the tip twice and show it brighter.
    QPainterPath glyph;
    glyph.moveTo(9, 4);
    glyph.lineTo(6, 4);
    glyph.quadTo(4, 4, 4, 6);
    glyph.lineTo(4, 18);
    glyph.quadTo(4, 20, 6, 20);
    glyph.lineTo(9, 20);
    glyph.moveTo(10, 12);
    glyph.lineTo(20, 12);
    glyph.moveTo(16, 8);
    glyph.lineTo(20, 12);
    glyph.lineTo(16, 16);
    p.drawPath(glyph);
}

void drawPowerIcon(QPainter &p, const QRectF &rect, const QColor &color)
{
    const double s = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    // The pen grows with the icon, 9 pixels for a side of 100, but stays at 1.5 for sides below
    // about 17 so that small icons remain visible.
    QPen pen(color, std::max(1.5, s * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // From 125° over 290° the ring ends at 415°, which is 55°. That leaves a gap of 70° centred on
    // 90°, straight above the middle.
    const double r = s * 0.36;
    // The ring opens at the top, where the bar stands; 0° is at three o'clock, counter-clockwise.
    p.drawArc(QRectF(c.x() - r, c.y() - r + s * 0.04, 2 * r, 2 * r), int(125 * 16), int(290 * 16));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.42), QPointF(c.x(), c.y() - s * 0.04));
}

// --- Filled button -----------------------------------------------------------------------------

FilledButton::FilledButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_spinner(new Spinner(Qt::black, 2, this))
{
    setText(text);
    setFont(uiFont(14, QFont::Bold));
    setCursor(Qt::PointingHandCursor);
    // The side of 18 is repeated in resizeEvent(), which centres the spinner.
    m_spinner->resize(18, 18);
    m_spinner->hide();
}

// Disabling the button keeps further clicks from starting the operation again, and the spinner's
// visibility starts or stops its own timer. The repaint removes or restores the label.
void FilledButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    m_spinner->setVisible(busy);
    update();
}

QSize FilledButton::sizeHint() const
{
    const QFontMetrics m(font());
    // The label gets 24 pixels on either side but the button is at least 120 wide: a label of 50
    // gives 120, one of 100 gives 148.
    return QSize(std::max(120, m.horizontalAdvance(text()) + 48), 44);
}

void FilledButton::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
}

void FilledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(theme::orange);
    // Pressed wins over hovered. A disabled button does not lighten under the mouse, which
    // includes a busy one.
    if (isDown())
        fill = fill.darker(115);
    else if (underMouse() && isEnabled())
        fill = fill.lighter(108);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const double r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    // The label is left out while the spinner, a child widget painted on top, occupies the middle.
    if (m_busy)
        return;
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(QRectF(rect()), readingText(text()), readingOption(text(), Qt::AlignCenter));
}

// --- Overlay dialog ----------------------------------------------------------------------------

namespace {

// The dialog's quieter action: just a label, with a tinted background while hovered or pressed.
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

// Carries the dialog's layout and paints its rounded background. It leaves mouse presses
// unhandled, so they travel on to the overlay.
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

// The dialog lays itself out and shows itself during construction. The parent must not be null,
// since its geometry and events are used at once. After finished() the dialog deletes itself, so
// the answer has to be read by then.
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
    // This replaces the bold font the button gives itself, so the weight follows the content.
    confirm->setFont(uiFont(14, content.filledBold ? QFont::Bold : QFont::Normal));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);

    connect(cancel, &QAbstractButton::clicked, this, [this] { close(false); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { close(true); });

    // No layout manages the overlay, so it watches the parent for resizes. It is placed before it
    // is shown, raised above its siblings, and given the focus so that Escape arrives here.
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
    // The box keeps 24 pixels free on either side within limits: a width of 400 gives 352, 1000
    // gives 400, and 300 gives 280 because 252 is too narrow.
    const int w = std::clamp(width() - 48, 280, 400);
    // Title and body wrap, so the height can be worked out only after the width is fixed.
    const int h = m_box->layout()->totalHeightForWidth(w);
    m_box->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The parent already has its new size when this event is delivered. The event is passed on
    // afterwards, so the parent still handles it.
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
    // Presses on the box's background arrive here too, in the overlay's coordinates. Without this
    // test, clicking the title or body would dismiss the dialog.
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

// The first call decides: later clicks or a dismiss() do nothing, so finished() is emitted once.
// The answer is stored before the signal so that a slot can read it. Deletion is deferred because
// the call may come from a child button that is still handling its click.
void OverlayDialog::close(std::optional<bool> answer)
{
    if (m_closed)
        return;
    m_closed = true;
    m_answer = answer;
    hide();
    Q_EMIT finished();
    deleteLater();
}

} // namespace velto

/*
 * Builds the form for entering a link: a line edit with its own frame and hint, a button, and an
 * error line that takes up room only while it has text. Return in the field and a click on the
 * button both lead to submitted(); no work is done on the link here. The outcome comes back
 * through present(), which sets the busy state and the error together and then refits the form.
 */
#include "link_form.h"

#include "colour.h"
#include "filled_button.h"
#include "gradient_text.h"
#include "paragraph.h"
#include "text_block.h"
#include "texts.h"
#include "theme.h"
#include "ui_font.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace velto {

namespace {
constexpr int textPadding = 16;
constexpr int caretGap = 4;  // between the hint's first letter and the caret

QFont hintFont()
{
    // Spelled out: the painter would take the field's own letter spacing for the hint.
    QFont font = uiFont(13);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}
} // namespace

LinkField::LinkField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setFont(uiFont(14, QFont::Normal, 0.5));
    setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    // paintEvent() draws the frame and the hint before the base class paints, so an opaque base
    // colour would cover them.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Highlight, withAlpha(theme::orange, 0.45));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);
    setFixedWidth(theme::linkFieldWidth);
    setFixedHeight(54);
    // textChanged also fires when code sets the text, so the margins follow either way. The direct
    // call below covers the empty field at the start, before a change has been signalled.
    connect(this, &QLineEdit::textChanged, this, &LinkField::placeCaret);
    placeCaret();
}

void LinkField::placeCaret()
{
    // Typed text is centred. While the field is empty the caret would stand in the middle of
    // the centred hint and split it: the margins move it to the hint's start, its right end.
    if (!text().isEmpty()) {
        setTextMargins(textPadding, 0, textPadding, 0);
        return;
    }
    const double hint = QFontMetricsF(hintFont()).horizontalAdvance(strings::linkHint);
    // The caret is centred between the margins, which halves what is added on the left, hence
    // twice the gap. With a hint 120 wide the margins are 144 and 16, putting the caret 64 right
    // of the field's middle: 60 to the hint's end and 4 beyond it.
    setTextMargins(textPadding + int(std::ceil(hint)) + 2 * caretGap, 0, textPadding, 0);
}

QSize LinkField::sizeHint() const
{
    return {theme::linkFieldWidth, 54};
}

void LinkField::paintEvent(QPaintEvent *event)
{
    {
        // The painter has its own block because it must be finished before the base class opens
        // another one on the same widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const double width = focused ? 1.6 : 1.0;
        p.setPen(QPen(focused ? QColor::fromRgba(theme::orange) : withAlpha(theme::white, 0.24), width));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so insetting by half its width, 0.8 when focused,
        // keeps the border from being cut off at the edge.
        const double inset = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 14, 14);
        // This is the same condition placeCaret() uses, so the hint and the shifted caret come and
        // go together.
        if (text().isEmpty()) {
            p.setFont(hintFont());
            p.setPen(withAlpha(theme::white, 0.24));
            p.drawText(QRectF(rect()).adjusted(textPadding, 0, -textPadding, 0), readingText(strings::linkHint),
                       readingOption(strings::linkHint, Qt::AlignCenter));
        }
    }
    // The base class paints last, which puts the text, selection and caret on top of the frame.
    QLineEdit::paintEvent(event);
}

LinkForm::LinkForm(QWidget *parent)
    : QWidget(parent), m_field(new LinkField(this)), m_button(new FilledButton(strings::activate, this)),
      m_error(new Paragraph(uiFont(13), QColor::fromRgba(theme::statusRed), Qt::AlignHCenter, 0, this)),
      m_errorGap(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(0);
    // The form cannot be made smaller than its contents need, and that minimum is updated as the
    // error line appears or goes.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    const QPixmap picture(QStringLiteral(":/assets/logo.png"));
    logo->setPixmap(picture);
    logo->setScaledContents(true);
    logo->setFixedSize(theme::logoSize, theme::logoSize);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(18);

    auto *word = new GradientText(strings::wordmark, uiFont(24, QFont::ExtraLight, 10), this);
    layout->addWidget(word, 0, Qt::AlignHCenter);
    layout->addSpacing(26);

    m_field->setObjectName(QStringLiteral("linkField"));
    layout->addWidget(m_field, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    auto *example = new Paragraph(uiFont(11), withAlpha(theme::white, 0.35), Qt::AlignHCenter, 0, this);
    example->setText(strings::linkExample);
    // A fixed width settles where the example wraps, and with it the height it needs.
    example->setFixedWidth(theme::linkFieldWidth);
    layout->addWidget(example, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_button->setObjectName(QStringLiteral("activateButton"));
    m_button->setFixedWidth(theme::linkFieldWidth);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);

    // The gap is a widget and not layout spacing, so that present() can hide it together with the
    // error.
    m_errorGap->setFixedHeight(12);
    layout->addWidget(m_errorGap);
    m_error->setObjectName(QStringLiteral("linkError"));
    m_error->setFixedWidth(theme::linkFieldWidth);
    layout->addWidget(m_error, 0, Qt::AlignHCenter);

    connect(m_field, &QLineEdit::returnPressed, this, &LinkForm::submitted);
    connect(m_button, &QAbstractButton::clicked, this, &LinkForm::submitted);
    // Starts idle and without an error, so the error line and its gap are hidden from the
    // beginning.
    present(false, QString());
}

void LinkForm::follow(FrameTicker *ticker)
{
    m_button->follow(ticker);
}

// Replaces both states on each call: an empty text also clears an earlier error.
void LinkForm::present(bool busy, const QString &errorText)
{
    m_button->setBusy(busy);
    m_error->setText(errorText);
    m_error->setVisible(!errorText.isEmpty());
    m_errorGap->setVisible(!errorText.isEmpty());
    // Hidden widgets take no room in the layout, so the size is adjusted only after visibility is
    // settled.
    adjustSize();
}

QString LinkForm::errorText() const
{
    return m_error->text();
}

} // namespace velto

#include "home_page.h"

#include "animation_controller.h"
#include "astro_painter.h"
#include "colour.h"
#include "display_format.h"
#include "frame_ticker.h"
#include "link_form.h"
#include "orb_painter.h"
#include "overlay_dialog.h"
#include "power_icon.h"
#include "sign_out_button.h"
#include "space_painter.h"
#include "spinner.h"
#include "status_panel.h"
#include "texts.h"
#include "theme.h"
#include "wordmark.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace velto {

namespace {

// A painting surface over the whole area that takes no input.
class Surface : public QWidget {
public:
    // Paints with the area being repainted at hand.
    using Paint = std::function<void(QPainter &, const QRegion &)>;
    Surface(Paint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, event->region());
    }

private:
    Paint m_paint;
};

// The orb's square: a tap anywhere in it toggles the tunnel. The orb itself is painted by the
// layer under it, which may spill past the square.
class OrbButton : public QAbstractButton {
public:
    explicit OrbButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

HomePage::HomePage(HomeOptions options, QWidget *parent)
    : QWidget(parent), m_scene(std::make_unique<HomeScene>()),
      m_state(std::make_unique<HomePageState>(std::move(options)))
{
    HomePageState &s = *m_state;
    HomeScene &scene = *m_scene;
    scene.sim().setStateSource([&vpn = s.vpn()] { return vpn.state(); });

    m_backdrop = new Surface([this](QPainter &p, const QRegion &area) {
        Space(m_sky->shown(), m_scene->stars()).paint(p, size(), starFree(), area);
    }, this);
    m_backdrop->setAttribute(Qt::WA_OpaquePaintEvent);
    // The three scene layers are painted together at the end of each tick, through the backdrop.
    auto *sceneRepaint = new TickRepaint(m_backdrop, scene.ticker());
    m_sky = Space::listen(scene.sim(), scene.stars(), m_backdrop, [this] { return starFree(); }, sceneRepaint);

    m_wordmark = new Wordmark(this);

    m_signOut = new SignOutButton(this);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { m_state->spawn(m_state->logout()); });

    m_spinner = new Spinner(QColor::fromRgba(theme::orange), 4, this);
    m_spinner->resize(40, 40);

    setMinimumSize(theme::minWindowWidth, theme::minWindowHeight);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin bar in the screen's colours instead of the style's own (large fonts, a long error).
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 61); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255, 122, 26, 140); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    m_form = new LinkForm(holder);
    column->addWidget(m_form, 0, Qt::AlignHCenter);
    column->addStretch();
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false);  // setWidget turns it on; the backdrop shows through
    connect(m_form, &LinkForm::submitted, this, [this] {
        // Keys that reach the field after it has been hidden submit nothing.
        if (mode() == Mode::LinkEntry)
            m_state->spawn(m_state->activate(m_form->field()->text()));
    });
    connect(&s, &HomePageState::linkTextCleared, m_form->field(), &QLineEdit::clear);

    m_astroLayer = new Surface([this](QPainter &p, const QRegion &) {
        Astro(m_afloat->shown(), m_geometry.center, m_geometry.orbRadius).paint(p, size());
    }, this);
    m_afloat = Astro::listen(scene.sim(), scene.astro(), m_astroLayer,
                             [this] { return Astro::Anchor{m_geometry.center, m_geometry.orbRadius}; },
                             sceneRepaint);
    m_orbLayer = new Surface([this](QPainter &p, const QRegion &) {
        p.save();
        p.translate(m_geometry.orbBox.topLeft());
        Orb(m_scene->sim(), m_scene->flash()).paint(p, m_geometry.orbBox.size());
        p.restore();
        const double icon = m_geometry.iconSize;
        const QPointF c = m_geometry.center;
        const QRectF iconRect(c.x() - icon / 2, c.y() - icon / 2, icon, icon);
        // The pen's round caps and antialiasing spill a little past the icon's square.
        const double spill = std::max(1.5, icon * 0.09) + 1;
        m_iconPicture.paint(p, iconRect.adjusted(-spill, -spill, spill, spill), 0, [iconRect](QPainter &q) {
            drawPowerIcon(q, iconRect, withAlpha(theme::white, 0.92));
        });
    }, this);

    m_orbButton = new OrbButton(this);
    m_orbButton->setObjectName(QStringLiteral("orbButton"));
    m_orbButton->setAccessibleName(QStringLiteral("power"));
    connect(static_cast<OrbButton *>(m_orbButton), &QAbstractButton::clicked, this,
            [this] { m_state->spawn(m_state->toggle()); });

    m_status = new StatusPanel(this);
    connect(&scene.sim().clock(), &SceneClock::valueChanged, this, &HomePage::onClock);
    connect(&scene.sim().clock(), &SceneClock::valueChanged, this, &HomePage::onFrame);

    s.askSignOut = [this] { return askSignOut(); };
    s.showUpdate = [this](UpdateInfo update) { return showUpdate(std::move(update)); };
    connect(&s, &HomePageState::rebuild, this, &HomePage::rebuild);
    connect(&s, &HomePageState::connectedChanged, &scene, &HomeScene::onConnected);

    scene.start(this);
    s.init();
    // One clock for every animation on the screen.
    m_spinner->follow(&scene.ticker());
    m_form->follow(&scene.ticker());
    m_status->follow(&scene.ticker());
    // Each layer repaints on the clock and on its own animation.
    Orb::listen(scene.sim(), scene.flash(), m_orbLayer, [this] { return m_geometry.orbBox; }, sceneRepaint);
    rebuild();
}

HomePage::~HomePage()
{
    // Close an open dialog while everything is alive, so that the operation awaiting it ends.
    const auto dialogs = findChildren<OverlayDialog *>(Qt::FindDirectChildrenOnly);
    for (OverlayDialog *dialog : dialogs)
        dialog->dismiss();
    m_state.reset();
    m_scene.reset();
}

HomePage::Mode HomePage::mode() const
{
    const auto configured = m_state->configured();
    if (!configured)
        return Mode::Waiting;
    return *configured ? Mode::Main : Mode::LinkEntry;
}

void HomePage::rebuild()
{
    HomePageState &s = *m_state;
    const Mode m = mode();
    const bool formAppears = m == Mode::LinkEntry && !m_scroll->isVisible();
    m_spinner->setVisible(m == Mode::Waiting);
    m_scroll->setVisible(m == Mode::LinkEntry);
    m_signOut->setVisible(m == Mode::Main);
    m_astroLayer->setVisible(m == Mode::Main);
    m_orbLayer->setVisible(m == Mode::Main);
    m_orbButton->setVisible(m == Mode::Main);
    m_status->setVisible(m == Mode::Main);

    m_form->present(s.busy(), s.errorText());
    m_status->setTunnel(s.vpn().state(), s.vpn().message());
    m_status->setAccount(s.hasStatusUrl() || s.statusInfo().has_value(), s.statusInfo());
    onClock();
    place();
    if (formAppears)
        focusLinkField();
    if (m_dialog)
        m_dialog->raise();
    m_changed = true;
    pace();
}

bool HomePage::atRest() const
{
    return m_status->fadeProgress() == 1.0 && m_scene->atRest();
}

void HomePage::onFrame()
{
    // A dialog that opened or closed is a change too.
    const bool dialogChanged = m_dialog.data() != m_framedDialog;
    m_framedDialog = m_dialog.data();
    if (m_changed || dialogChanged || !atRest()) {
        m_changed = false;
        m_restFrames = 0;
    } else if (++m_restFrames == 2) {
        // The second frame: the first one at rest has been painted by now.
        Q_EMIT cameToRest();
    }
    pace();
}

void HomePage::pace()
{
    // The connecting streaks and the spinners (the start, a busy form) move fast at rest too.
    const bool slow = m_restFrames >= 2 && !m_changed && mode() != Mode::Waiting && !m_state->busy()
                      && m_state->vpn().state() != VpnState::Connecting;
    m_scene->ticker().setInterval(slow ? theme::restFrameInterval : theme::frameInterval);
    m_sky->setStride(slow ? theme::restSlowStride : 1);
    m_afloat->setStride(slow ? theme::restSlowStride : 1);
}

void HomePage::onClock()
{
    // Only the timer line follows the clock, and it shows whole seconds: a frame within the same
    // second has nothing to format.
    const qint64 second = m_state->vpn().state() == VpnState::Connected && m_state->connectedAt()
                              ? std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(
                                                        m_state->connectedFor()).count())
                              : noTimer;
    if (second == m_timerSecond)
        return;
    m_timerSecond = second;
    m_status->setTimerText(second == noTimer ? QString() : formatElapsed(std::chrono::seconds(second)));
}

void HomePage::resizeEvent(QResizeEvent *)
{
    place();
}

QRegion HomePage::starFree() const
{
    // The see-through boxes that hold text: the notice, the card with its chip, the link field.
    constexpr int reach = 3;  // a star's dot is wider than its centre
    QRegion region;
    if (m_status->isVisible()) {
        for (const QRectF &box : {m_status->noticeRect(), m_status->cardRect()})
            if (!box.isNull())
                region += box.translated(m_status->pos()).toAlignedRect().adjusted(-reach, -reach, reach, reach);
    }
    if (m_scroll->isVisible()) {
        const QWidget *field = m_form->field();
        region += QRect(field->mapTo(this, QPoint(0, 0)), field->size()).adjusted(-reach, -reach, reach, reach);
    }
    return region;
}

void HomePage::showEvent(QShowEvent *)
{
    // The form may be ready before the window shows: a paste before any click must land.
    if (mode() == Mode::LinkEntry)
        focusLinkField();
}

void HomePage::focusLinkField()
{
    QWidget *focused = window()->focusWidget();
    if (!focused || !focused->isVisible() || focused == m_form->field())
        m_form->field()->setFocus(Qt::OtherFocusReason);
}

void HomePage::place()
{
    m_geometry = homeGeometry(QSizeF(size()));
    const QRect all = rect();
    m_backdrop->setGeometry(all);
    const QSize word = m_wordmark->sizeHint();
    m_wordmark->setGeometry((width() - word.width()) / 2, int(theme::wordmarkTop), word.width(), word.height());
    m_signOut->move(10, 8);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_scroll->setGeometry(all);
    m_astroLayer->setGeometry(all);
    m_orbLayer->setGeometry(all);
    m_orbButton->setGeometry(m_geometry.orbBox.toRect());
    const int top = int(std::round(m_geometry.statusTop));
    m_status->setGeometry(int(m_geometry.statusLeft), top, int(std::round(m_geometry.statusWidth())),
                          std::max(0, height() - top));
}

QCoro::Task<std::optional<bool>> HomePage::askSignOut()
{
    OverlayDialog::Content content;
    content.title = strings::signOutTitle;
    content.body = strings::signOutBody;
    content.textAction = strings::signOutCancel;
    content.filledAction = strings::signOutConfirm;
    QPointer<OverlayDialog> dialog = new OverlayDialog(content, this);
    dialog->setObjectName(QStringLiteral("signOutDialog"));
    m_dialog = dialog;
    co_await qCoro(dialog.data(), &OverlayDialog::finished);
    co_return dialog ? dialog->answer() : std::nullopt;
}

QCoro::Task<> HomePage::showUpdate(UpdateInfo update)
{
    OverlayDialog::Content content;
    content.title = strings::updateTitlePrefix + update.version;
    content.titleBold = true;
    content.body = update.notes.isEmpty() ? strings::updateDefaultNotes : update.notes;
    content.bodyLineHeight = 1.7;
    content.textAction = strings::updateLater;
    content.filledAction = strings::updateDownload;
    content.filledBold = true;
    QPointer<OverlayDialog> dialog = new OverlayDialog(content, this);
    dialog->setObjectName(QStringLiteral("updateDialog"));
    m_dialog = dialog;
    co_await qCoro(dialog.data(), &OverlayDialog::finished);
    if (!dialog || dialog->answer() != true)
        co_return;
    // The dialog is closed; open the page. A bad address or a failure to open is ignored.
    const QUrl url(update.downloadUrl, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        m_state->openUrl(url);
}

} // namespace velto

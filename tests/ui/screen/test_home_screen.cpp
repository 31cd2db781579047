// The whole screen offscreen: a temporary profile, the loopback server for the subscription, the
// status and the update file, and the fake core. Screenshots of each mode go to SCREENSHOT_DIR.
#include "preference_store.h"
#include "test_store.h"
#include "recording_proxy.h"
#include "loopback_server.h"
#include "animation_controller.h"
#include "home_page.h"
#include "filled_button.h"
#include "frame_ticker.h"
#include "link_form.h"
#include "overlay_dialog.h"
#include "sign_out_button.h"
#include "status_panel.h"
#include "texts.h"
#include "theme.h"
#include "tunnel_setup.h"
#include "velto_app.h"
#include "wordmark.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QProcess>
#include <QTemporaryDir>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace velto;
using namespace std::chrono_literals;
using velto::test::LoopbackServer;
using velto::test::RecordingProxy;
using velto::test::Route;

namespace {

const QString token = QStringLiteral("abcdefghij12");
const QByteArray body = "vless://u@v.example:443?security=tls#a\n"
                        "trojan://secret@t.example.org:8443#b\n"
                        "hy2://p@h.example#c\n";
const QByteArray status = R"({"state":"active","days_left":12,"used":1610612736,"quota":10737418240,
  "max_ips":3,"devices_online":1,"announce":"سرورهای جدید اضافه شد"})";

QColor pixel(QWidget &w, QPointF at)
{
    const QImage image = w.grab().toImage();
    return image.pixelColor((at * image.devicePixelRatio()).toPoint());
}

} // namespace

class TestHomeScreen : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    std::shared_ptr<RecordingProxy::Log> m_proxy = std::make_shared<RecordingProxy::Log>();
    QList<QUrl> m_opened;
    std::unique_ptr<VpnController> m_tunnel;

    VeltoApp::Options options(const QString &profile, const QString &work)
    {
        // The app's own choices with the store in a temporary profile; the test stands in for the
        // app and owns the tunnel that the screen borrows.
        velto::test::openTestStore(profile);
        VeltoApp::Options o;
        o.home.gatewayOrigin = m_server.url(QString()).toString(QUrl::RemovePath);
        o.home.statusTimeLimit = 3s;
        o.home.updateTimeLimit = 3s;
        o.home.openUrl = [this](const QUrl &url) { m_opened.append(url); };
        VpnController::Options t = tunnelsetup::options(profile, velto::test::testStore());
        t.grace = 300ms;
        t.corePath = QStringLiteral(FAKE_CORE_PATH);
        t.workDir = work;
        t.proxy = std::make_shared<RecordingProxy>(m_proxy);
        t.versionDeadline = 3000ms;
        t.markerPath = QDir(work).filePath(QStringLiteral("proxy_on"));
        m_tunnel = std::make_unique<VpnController>(std::move(t));
        o.home.tunnel = m_tunnel.get();
        o.home.store = &velto::test::testStore();
        return o;
    }

    void shot(VeltoApp &app, const QString &name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QVERIFY(app.grab().save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("FAKE_CORE_RUN", "stay");
        QVERIFY(m_server.listen());
        m_server.setRoute(QStringLiteral("/s/") + token, Route::text(200, body, "text/plain"));
        m_server.setRoute(QStringLiteral("/s/status/") + token, Route::text(200, status, "application/json"));
    }

    void wholeScreen();
    void pasteBeforeAnyClick_data();
    void pasteBeforeAnyClick();
    void smallestWindowKeepsTheFormReadable();
    void logoGlowEndsInsideThePicture();
    void updateDialogOverTheForm();
    void unavailableStatus();
    void signOutDuringFirstPoll();
};

void TestHomeScreen::wholeScreen()
{
    QTemporaryDir profile, work;
    m_server.setRoute(QStringLiteral("/dl/velto-version.json"), Route::text(404, "no"));
    VeltoApp app(options(profile.path(), work.path()));
    app.resize(800, 600);
    HomePage &page = *app.home();
    HomePageState &state = page.state();
    LinkForm &form = *page.linkForm();
    QLineEdit &field = *form.field();
    if (page.mode() == HomePage::Mode::Waiting)
        shot(app, QStringLiteral("0_waiting"));
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));

    // No subscription in a new profile: the form.
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    QVERIFY(form.isVisible());
    QVERIFY(!page.signOutButton()->isVisible());
    shot(app, QStringLiteral("1_link_form"));

    // A wrong link: the red message under the button, the text stays.
    const QString wrong = QStringLiteral("https://example.com/x/abc");
    field.setText(wrong);
    QTest::keyClick(&field, Qt::Key_Return);
    QTRY_COMPARE(form.errorText(), QStringLiteral("لینک اشتراک نامعتبر است (باید …/s/TOKEN باشد)"));
    QCOMPARE(field.text(), wrong);
    QCOMPARE(page.mode(), HomePage::Mode::LinkEntry);
    QVERIFY(form.button()->isEnabled());
    shot(app, QStringLiteral("2_link_error"));

    // A good link, Enter twice: saved once, one first poll, the main view with its card.
    const QString link = QStringLiteral("  ") + m_server.url(QStringLiteral("/s/") + token).toString() + QStringLiteral("\n");
    field.setText(link);
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClick(&field, Qt::Key_Return);
    QTRY_COMPARE(page.mode(), HomePage::Mode::Main);
    QVERIFY(form.errorText().isEmpty());
    QTRY_VERIFY(state.statusInfo().has_value());
    QVERIFY(state.hasStatusUrl());
    QTRY_VERIFY(state.polling());
    // Both presses were handled before the first answer could arrive, so a second save would have
    // sent its poll beside the first: once the server has closed every connection, all it was
    // asked is counted.
    QTRY_COMPARE(m_server.openConnections(), 0);
    QCOMPARE(m_server.hits(QStringLiteral("/s/status/") + token), 1);
    QCOMPARE(velto::test::testStore().read(keys::subUrl), m_server.url(QStringLiteral("/s/") + token).toString());
    QVERIFY(page.statusPanel()->isVisible());
    QVERIFY(!page.statusPanel()->cardRect().isNull());
    QVERIFY(!page.statusPanel()->noticeRect().isNull());  // the announcement
    QVERIFY(page.signOutButton()->isVisible());
    QCOMPARE(page.statusPanel()->statusText(), QStringLiteral("برای اتصال لمس کن"));
    // The orb box follows the window: 800 x 600 gives the 228-pixel square at (286, 162).
    QCOMPARE(page.orbButton()->geometry(), QRect(286, 162, 228, 228));
    const QPointF coreProbe = page.geometry().center + QPointF(0, page.geometry().orbRadius * 0.6);
    const QColor idleCore = pixel(app, coreProbe);
    QVERIFY2(idleCore.red() < 90, qPrintable(idleCore.name()));
    QTRY_COMPARE(page.statusPanel()->fadeProgress(), 1.0);
    shot(app, QStringLiteral("3_main_view"));

    // At rest the scene draws fewer frames; a tap brings every frame back at once.
    QTRY_COMPARE(page.scene().ticker().interval(), theme::restFrameInterval);
    QCOMPARE(page.starStride(), theme::restSlowStride);
    QCOMPARE(page.astroStride(), theme::restSlowStride);
    QVERIFY(page.atRest());

    // A tap on a corner of the square, outside the drawn disc: connecting, then connected.
    QTest::mouseClick(page.orbButton(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(page.scene().ticker().interval(), theme::frameInterval);
    QCOMPARE(page.starStride(), 1);
    QCOMPARE(page.astroStride(), 1);
    QCOMPARE(state.vpn().state(), VpnState::Connecting);
    QCOMPARE(page.statusPanel()->statusText(), QStringLiteral("در حال اتصال…"));
    // The picture once the status line has faded in, unless the tunnel is faster.
    QTRY_VERIFY(page.statusPanel()->fadeProgress() == 1.0 || state.vpn().state() != VpnState::Connecting);
    shot(app, QStringLiteral("4_connecting"));
    QTRY_COMPARE_WITH_TIMEOUT(state.vpn().state(), VpnState::Connected, 10000);
    QSignalSpy rested(&page, &HomePage::cameToRest);
    QCOMPARE(state.vpn().message(), QStringLiteral("3 سرور"));
    QCOMPARE(page.statusPanel()->messageText(), QStringLiteral("3 سرور"));
    QCOMPARE(page.statusPanel()->statusText(), QStringLiteral("متصل شد"));
    QVERIFY(state.connectedAt().has_value());
    QVERIFY(page.statusPanel()->timerShown());
    QTRY_COMPARE(page.statusPanel()->timerText(), QStringLiteral("00:01"));
    // At rest only once the fly-in, the flash and the glow have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!rested.isEmpty(), 5000);
    QVERIFY(page.atRest());
    QCOMPARE(page.scene().astro().value(), 1.0);
    QVERIFY(!page.scene().flash().isAnimating());
    QVERIFY(page.scene().sim().connectedLevel() > 0.99);
    QCOMPARE(page.statusPanel()->fadeProgress(), 1.0);
    QCOMPARE(m_proxy->writes.last(), QStringLiteral("ProxyEnable=1"));
    const QColor onCore = pixel(app, coreProbe);
    QVERIFY2(onCore.red() > 150 && onCore.red() > onCore.blue() + 80, qPrintable(onCore.name()));
    shot(app, QStringLiteral("5_connected"));

    // Tap again: disconnected, the proxy switched off, no timer.
    QTest::mouseClick(page.orbButton(), Qt::LeftButton);
    QTRY_COMPARE(state.vpn().state(), VpnState::Disconnected);
    QCOMPARE(m_proxy->writes.last(), RecordingProxy::restored(m_proxy->user));
    QVERIFY(!state.connectedAt());
    QVERIFY(!page.statusPanel()->timerShown());
    QTRY_COMPARE_WITH_TIMEOUT(page.scene().astro().value(), 0.0, 5000);
    shot(app, QStringLiteral("6_disconnected"));

    // Connected again, then sign out: dismissing the dialog changes nothing; confirming
    // disconnects first (the proxy switched off, the core stopped), then shows the form: a tunnel
    // left up there would have no switch.
    QTest::mouseClick(page.orbButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(state.vpn().state(), VpnState::Connected, 10000);
    const int proxyWrites = m_proxy->writes.size();

    QTest::mouseClick(page.signOutButton(), Qt::LeftButton);
    QTRY_VERIFY(page.dialog());
    shot(app, QStringLiteral("7_sign_out_dialog"));
    QTest::mouseClick(page.dialog(), Qt::LeftButton, {}, QPoint(5, 5));  // beside the box
    QTRY_VERIFY(!page.dialog());
    QCOMPARE(page.mode(), HomePage::Mode::Main);
    QVERIFY(velto::test::testStore().read(keys::subUrl).has_value());

    QTest::mouseClick(page.signOutButton(), Qt::LeftButton);
    QTRY_VERIFY(page.dialog());
    auto *cancel = page.dialog()->findChild<QAbstractButton *>(QStringLiteral("dialogTextAction"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!page.dialog());
    QCOMPARE(page.mode(), HomePage::Mode::Main);

    QTest::mouseClick(page.signOutButton(), Qt::LeftButton);
    QTRY_VERIFY(page.dialog());
    auto *confirm = page.dialog()->findChild<QAbstractButton *>(QStringLiteral("dialogFilledAction"));
    QVERIFY(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    QVERIFY(field.text().isEmpty());
    QVERIFY(!state.polling());
    QVERIFY(!state.statusInfo());
    QVERIFY(!velto::test::testStore().read(keys::subUrl).has_value());
    QCOMPARE(state.vpn().state(), VpnState::Disconnected);
    QCOMPARE(m_proxy->writes.mid(proxyWrites), QStringList{RecordingProxy::restored(m_proxy->user)});
    const auto coreRunning = [&state] {
        const auto children = state.vpn().findChildren<QProcess *>();
        return std::any_of(children.begin(), children.end(),
                           [](const QProcess *p) { return p->state() != QProcess::NotRunning; });
    };
    QTRY_VERIFY(!coreRunning());
    shot(app, QStringLiteral("8_signed_out_while_connected"));

    // A new link: the orb disconnected, no timer; a tap connects with the new link.
    field.setText(m_server.url(QStringLiteral("/s/") + token).toString());
    QTest::keyClick(&field, Qt::Key_Return);
    QTRY_COMPARE(page.mode(), HomePage::Mode::Main);
    QCOMPARE(state.vpn().state(), VpnState::Disconnected);
    QVERIFY(!state.connectedAt());
    QVERIFY(!page.statusPanel()->timerShown());
    QTest::mouseClick(page.orbButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(state.vpn().state(), VpnState::Connected, 10000);
    QVERIFY(coreRunning());

    bool down = false;
    QCoro::connect(app.shutdown(2000ms), this, [&down] { down = true; });
    QTRY_VERIFY_WITH_TIMEOUT(down, 8000);
    QCOMPARE(m_proxy->writes.last(), RecordingProxy::restored(m_proxy->user));
}

void TestHomeScreen::pasteBeforeAnyClick_data()
{
    QTest::addColumn<bool>("answerBeforeShow");
    QTest::newRow("form ready before the window shows") << true;
    QTest::newRow("window shown before the answer") << false;
}

void TestHomeScreen::pasteBeforeAnyClick()
{
    // First start: the user pastes the link at once, without clicking the field first.
    QFETCH(bool, answerBeforeShow);
    QTemporaryDir profile, work;
    VeltoApp app(options(profile.path(), work.path()));
    app.resize(800, 600);
    HomePage &page = *app.home();
    if (answerBeforeShow)
        QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    QLineEdit &field = *page.linkForm()->field();
    QTRY_VERIFY(field.hasFocus());

    const QString link = m_server.url(QStringLiteral("/s/") + token).toString();
    QGuiApplication::clipboard()->setText(link);
    // Through the window, as the keyboard does: the key goes wherever the focus is.
    QTest::keyClick(app.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field.text(), link);
}

void TestHomeScreen::smallestWindowKeepsTheFormReadable()
{
    // Shrunk as far as the window goes, with the error line shown: the logo stays below the
    // wordmark and the form needs no scrolling.
    QTemporaryDir profile, work;
    VeltoApp app(options(profile.path(), work.path()));
    app.resize(100, 100);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    HomePage &page = *app.home();
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    LinkForm &form = *page.linkForm();
    form.field()->setText(QStringLiteral("https://example.com/x/abc"));
    QTest::keyClick(form.field(), Qt::Key_Return);
    QTRY_COMPARE(form.errorText(), QStringLiteral("لینک اشتراک نامعتبر است (باید …/s/TOKEN باشد)"));
    QTRY_VERIFY(page.width() >= form.width());

    const auto *logo = form.findChild<QWidget *>(QStringLiteral("logo"));
    QVERIFY(logo);
    const QRect wordmark = page.findChild<Wordmark *>()->geometry();
    const QRect logoRect(logo->mapTo(&page, QPoint(0, 0)), logo->size());
    QVERIFY2(logoRect.top() >= wordmark.bottom() + 8,
             qPrintable(QStringLiteral("logo top %1, wordmark bottom %2 at %3 x %4")
                            .arg(logoRect.top()).arg(wordmark.bottom()).arg(page.width()).arg(page.height())));
    const QRect error(form.findChild<QWidget *>(QStringLiteral("linkError"))->mapTo(&page, QPoint(0, 0)),
                      form.findChild<QWidget *>(QStringLiteral("linkError"))->size());
    QVERIFY(page.rect().contains(error));
    QVERIFY(!page.findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    shot(app, QStringLiteral("11_smallest_window"));
}

void TestHomeScreen::logoGlowEndsInsideThePicture()
{
    // A glow cut at the picture's edge shows a faint square on the scene.
    VeltoApp::loadFonts();  // also registers the resources
    const QImage logo = QImage(QStringLiteral(":/assets/logo.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!logo.isNull());
    int edge = 0;
    for (int i = 0; i < logo.width(); ++i)
        for (const QPoint p : {QPoint(i, 0), QPoint(i, logo.height() - 1), QPoint(0, i), QPoint(logo.width() - 1, i)})
            edge = std::max(edge, qAlpha(logo.pixel(p)));
    QCOMPARE(edge, 0);
}

void TestHomeScreen::updateDialogOverTheForm()
{
    QTemporaryDir profile, work;
    m_server.setRoute(QStringLiteral("/dl/velto-version.json"),
                      Route::text(200, R"({"app":"velto","code":7,"version":"1.1.0","notes":""})",
                                  "application/json"));
    m_opened.clear();
    {
        VeltoApp app(options(profile.path(), work.path()));
        app.resize(800, 600);
        app.show();
        HomePage &page = *app.home();
        QTRY_VERIFY(page.dialog());
        QCOMPARE(page.dialog()->objectName(), QStringLiteral("updateDialog"));
        QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
        shot(app, QStringLiteral("9_update_dialog"));
        // "Later" closes it and nothing else happens.
        QTest::mouseClick(page.dialog()->findChild<QAbstractButton *>(QStringLiteral("dialogTextAction")),
                          Qt::LeftButton);
        // The answer is taken up by an event queued when the dialog closed, ahead of the dialog's
        // deletion: once it is gone, a download would already have opened its page.
        QTRY_VERIFY(!page.dialog());
        QVERIFY(m_opened.isEmpty());
    }
    {
        // Offered once per start: a new start offers it again; download opens the gateway's page.
        VeltoApp app(options(profile.path(), work.path()));
        app.show();
        HomePage &page = *app.home();
        QTRY_VERIFY(page.dialog());
        QTest::mouseClick(page.dialog()->findChild<QAbstractButton *>(QStringLiteral("dialogFilledAction")),
                          Qt::LeftButton);
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first(), QUrl(m_server.url(QStringLiteral("/")).toString(QUrl::RemovePath) + QStringLiteral("/")));
        QVERIFY(!page.dialog());
    }
    m_server.setRoute(QStringLiteral("/dl/velto-version.json"), Route::text(404, "no"));
}

void TestHomeScreen::unavailableStatus()
{
    // A stored status address whose server fails: no notice, the card's unavailable text, and the
    // poll timer keeps running.
    QTemporaryDir profile, work;
    const QString other = QStringLiteral("zyxwvutsrq98");
    m_server.setRoute(QStringLiteral("/s/status/") + other, Route::text(500, "down"));
    VeltoApp app(options(profile.path(), work.path()));
    app.resize(800, 600);
    app.show();
    HomePage &page = *app.home();
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    page.linkForm()->field()->setText(m_server.url(QStringLiteral("/s/") + other).toString());
    QTest::keyClick(page.linkForm()->field(), Qt::Key_Return);
    QTRY_COMPARE(page.mode(), HomePage::Mode::Main);
    QTRY_VERIFY(page.state().polling());
    QVERIFY(!page.state().statusInfo());
    QVERIFY(page.state().hasStatusUrl());
    QVERIFY(page.statusPanel()->noticeRect().isNull());
    QVERIFY(!page.statusPanel()->cardRect().isNull());
    shot(app, QStringLiteral("10_status_unavailable"));

    // A resize moves the orb, the astronaut's anchor and the status column at once.
    // (600 is the window's least height; 0.38 x 600 is still the smallest side.)
    app.resize(1600, 600);
    QTRY_COMPARE(page.orbButton()->geometry(), QRect(686, 162, 228, 228));
    QCOMPARE(page.geometry().center, QPointF(800, 276));
    QCOMPARE(page.statusPanel()->geometry().topLeft(), QPoint(24, 418));
    QCOMPARE(page.statusPanel()->width(), 1600 - 48);
}

void TestHomeScreen::signOutDuringFirstPoll()
{
    // The first poll is still out when the user signs out: when it comes back it must not start
    // the 60-second polling again behind the link form.
    QTemporaryDir profile, work;
    const QString slow = QStringLiteral("slowslowslow");
    Route late = Route::text(200, status, "application/json");
    late.headerDelay = 1500ms;
    m_server.setRoute(QStringLiteral("/s/status/") + slow, late);
    VeltoApp app(options(profile.path(), work.path()));
    app.show();
    HomePage &page = *app.home();
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    page.linkForm()->field()->setText(m_server.url(QStringLiteral("/s/") + slow).toString());
    QTest::keyClick(page.linkForm()->field(), Qt::Key_Return);
    QTRY_COMPARE(page.mode(), HomePage::Mode::Main);

    QTest::mouseClick(page.signOutButton(), Qt::LeftButton);
    QTRY_VERIFY(page.dialog());
    QTest::mouseClick(page.dialog()->findChild<QAbstractButton *>(QStringLiteral("dialogFilledAction")),
                      Qt::LeftButton);
    QTRY_COMPARE(page.mode(), HomePage::Mode::LinkEntry);
    QVERIFY(!page.state().statusInfo());  // the answer is still out
    // The late answer and the decision whether to keep polling come in one step: when the answer
    // shows, the decision has been taken.
    QTRY_VERIFY_WITH_TIMEOUT(page.state().statusInfo().has_value(), 5000);
    QVERIFY(!page.state().polling());
    QCOMPARE(page.mode(), HomePage::Mode::LinkEntry);
}

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"

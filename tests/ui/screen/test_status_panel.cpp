#include "frame_ticker.h"
#include "status_panel.h"
#include "texts.h"
#include "theme.h"

#include <QTest>

using namespace velto;
using std::chrono::microseconds;

class TestStatusPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fadeRestartsOnlyOnNewText();
};

void TestStatusPanel::fadeRestartsOnlyOnNewText()
{
    // The ticker is never started: the test hands out its frames.
    FrameTicker ticker;
    StatusPanel panel;
    panel.follow(&ticker);
    panel.resize(400, 300);
    panel.setTunnel(VpnState::Connecting, {});
    QCOMPARE(panel.fadeProgress(), 0.0);
    const microseconds start(5'000'000);
    const microseconds fade = theme::statusFade;
    Q_EMIT ticker.ticked(start);  // the fade's first frame
    QCOMPARE(panel.fadeProgress(), 0.0);
    Q_EMIT ticker.ticked(start + fade / 4);
    QCOMPARE(panel.fadeProgress(), 0.25);  // linear
    Q_EMIT ticker.ticked(start + fade);
    QCOMPARE(panel.fadeProgress(), 1.0);

    // Same text, new message: no new fade.
    panel.setTunnel(VpnState::Connecting, QStringLiteral("m"));
    QCOMPARE(panel.fadeProgress(), 1.0);
    QCOMPARE(panel.messageText(), QStringLiteral("m"));
    QVERIFY(!panel.timerShown());

    panel.setTunnel(VpnState::Connected, QStringLiteral("3 x"));
    QVERIFY(panel.fadeProgress() < 1.0);
    QVERIFY(panel.timerShown());
    QCOMPARE(panel.statusText(), strings::lineConnected);

    // Without a clock there is nothing to fade with: the new line shows at once.
    panel.follow(nullptr);
    QCOMPARE(panel.fadeProgress(), 1.0);
    panel.setTunnel(VpnState::Disconnected, {});
    QCOMPARE(panel.fadeProgress(), 1.0);
    QCOMPARE(panel.statusText(), strings::lineDisconnected);

    // The notice and the card take room only when asked for.
    panel.setAccount(false, std::nullopt);
    QVERIFY(panel.cardRect().isNull());
    panel.setAccount(true, std::nullopt);
    QVERIFY(!panel.cardRect().isNull());
    QVERIFY(panel.noticeRect().isNull());
    QVERIFY(panel.cardRect().top() > panel.timerRect().bottom());
}

QTEST_MAIN(TestStatusPanel)
#include "test_status_panel.moc"

#include "status_panel.h"
#include "texts.h"

#include <QTest>

using namespace velto;

class TestStatusPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fadeRestartsOnlyOnNewText();
};

void TestStatusPanel::fadeRestartsOnlyOnNewText()
{
    StatusPanel panel;
    panel.resize(400, 300);
    panel.setTunnel(VpnState::Connecting, {});
    QVERIFY(panel.fadeProgress() < 1.0);
    QTRY_COMPARE(panel.fadeProgress(), 1.0);

    // Same text, new message: no new fade.
    panel.setTunnel(VpnState::Connecting, QStringLiteral("m"));
    QCOMPARE(panel.fadeProgress(), 1.0);
    QCOMPARE(panel.messageText(), QStringLiteral("m"));
    QVERIFY(!panel.timerShown());

    panel.setTunnel(VpnState::Connected, QStringLiteral("3 x"));
    QVERIFY(panel.fadeProgress() < 1.0);
    QVERIFY(panel.timerShown());
    QCOMPARE(panel.statusText(), strings::lineConnected);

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

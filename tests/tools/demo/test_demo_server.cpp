/*
 * Runs a DemoServer inside the test process and drives it both with plain GETs and with the app's
 * own subscription, status and update code. init() gives each test a fresh profile folder, store
 * and server and saves the subscription link, so a switch thrown in one test can't reach the next.
 * The tests change the server through queries on /demo, then check what the app's code makes of
 * the answers, what the served signal reports and what the server says of its own state.
 */
#include "preference_store.h"
#include "test_store.h"
#include "status_service.h"
#include "sub_service.h"
#include "subscription_store.h"
#include "update_service.h"
#include "await.h"
#include "demo_server.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <set>

using velto::demo::DemoServer;
using velto::demo::Served;

namespace {

// One limit for the plain GETs and for the calls into the app's services.
constexpr std::chrono::milliseconds timeLimit{5000};

// A GET through Qt with no proxy; the status code, or 0 when there was no answer.
int get(const QString &url)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Declared after the manager, so the reply is destroyed first and the manager, its parent, has
    // nothing left to delete.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The wait spins the event loop, which the server needs as well, since it lives on this side
    // too. A blocking wait would starve it.
    if (!finished.wait(int(timeLimit.count())))
        return 0;
    // An HTTP error such as 404 also finishes and gives its code. A refused connection finishes
    // without the attribute, and the empty value turns into 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

class TestDemoServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void subscriptionHasEveryLinkKind();
    void statusFollowsTheSwitch_data();
    void statusFollowsTheSwitch();
    void updateIsAnnouncedOnlyWhenAsked();
    void heldSubscriptionIsAnsweredOnRelease();
    void badControlLeavesTheStateAlone();

private:
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<DemoServer> m_server;
    // Valid only between init() and cleanup(), as it reads the running server's port. It has no
    // trailing slash, so paths are appended with their own.
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->httpPort()); }
};

void TestDemoServer::init()
{
    m_profile = std::make_unique<QTemporaryDir>();
    QVERIFY(m_profile->isValid());
    velto::test::openTestStore(m_profile->path());
    m_server = std::make_unique<DemoServer>(QStringLiteral("velto-demo-account"));
    QVERIFY(m_server->listenHttp(0));
    // The link as a user pastes it: the app derives and stores the status address itself.
    const std::optional<QString> refused = velto::test::await(velto::SubscriptionStore::saveLink(velto::test::testStore(), m_server->subscriptionLink()));
    QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
}

void TestDemoServer::cleanup()
{
    // The reverse of init(): the store is closed while its folder still exists, and only then is
    // the folder removed.
    m_server.reset();
    velto::test::openTestStore({});
    m_profile.reset();
}

void TestDemoServer::subscriptionHasEveryLinkKind()
{
    const std::vector<velto::Outbound> servers = velto::test::await(velto::SubService::load(velto::test::testStore(), timeLimit)).records();
    QCOMPARE(servers.size(), size_t(6));
    // A multiset ignores the order of the records but keeps duplicates, so the two hysteria2
    // entries both have to be there.
    std::multiset<std::string> types;
    for (const velto::Outbound &server : servers) {
        types.insert(server.at("type").get<std::string>());
        // Every name (after the numbered prefix) has a flag and says, in Persian, that it is a demo.
        const QString tag = QString::fromStdString(server.at("tag").get<std::string>());
        // QString holds UTF-16, where the regional indicators that make up flags take two units,
        // the first of them 0xD83C: U+1F1E9 is D83C DDE9.
        QVERIFY2(tag.contains(QStringLiteral("نمایشی")) && tag.contains(QChar(0xD83C)), qPrintable(tag));
        // The .invalid top-level domain is reserved and never resolves, so a demo record can't
        // lead to a real host.
        QVERIFY(QString::fromStdString(server.at("server").get<std::string>()).endsWith(QStringLiteral(".demo.invalid")));
    }
    const std::multiset<std::string> expected{"vless", "trojan", "vmess", "shadowsocks", "hysteria2", "hysteria2"};
    QCOMPARE(types, expected);
}

void TestDemoServer::statusFollowsTheSwitch_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("quotaFull");
    QTest::newRow("active") << QStringLiteral("active") << false;
    QTest::newRow("quota") << QStringLiteral("quota") << true;
    QTest::newRow("suspended") << QStringLiteral("suspended") << false;
    QTest::newRow("expired") << QStringLiteral("expired") << false;
    QTest::newRow("banned") << QStringLiteral("banned") << false;
}

void TestDemoServer::statusFollowsTheSwitch()
{
    QFETCH(QString, state);
    QFETCH(bool, quotaFull);
    // Watches from before the switch, so the /demo request is entry 0 and the status poll entry 1
    // in the checks at the end.
    QSignalSpy served(m_server.get(), &DemoServer::served);
    QCOMPARE(get(origin() + QStringLiteral("/demo?state=") + state), 200);

    // The demo's own host is the gateway's here, so the poll asks the stored address alone.
    const std::optional<velto::StatusInfo> info =
        velto::test::await(velto::StatusService::poll(velto::test::testStore(), origin(), timeLimit));
    QVERIFY(info);
    QCOMPARE(info->state, state);
    QVERIFY(info->announce.contains(QStringLiteral("نمایشی")));
    // Suspended carries no note of its own, so the screen's own wording shows too.
    QCOMPARE(info->userNote.isEmpty(), state == QStringLiteral("active") || state == QStringLiteral("suspended"));
    // Together with the line above: active has neither note, suspended has only the admin note,
    // and quota, expired and banned have both.
    QCOMPARE(info->adminNote.isEmpty(), state == QStringLiteral("active"));
    // Must come before the next line, which dereferences the value.
    QVERIFY(info->quotaPct());
    QCOMPARE(*info->quotaPct() == 1.0, quotaFull);
    QVERIFY(info->maxIps > 0 && info->daysLeft);

    QCOMPARE(served.size(), 2);
    QCOMPARE(served.at(1).at(0).value<Served>().path, QStringLiteral("/s/status/velto-demo-account"));
    QCOMPARE(served.at(1).at(0).value<Served>().detail, state);
}

void TestDemoServer::updateIsAnnouncedOnlyWhenAsked()
{
    // A new server announces nothing, so the later answer can only come from the switch.
    QCOMPARE(velto::test::await(velto::UpdateService::check(origin(), timeLimit)), std::nullopt);

    QCOMPARE(get(origin() + QStringLiteral("/demo?update=on")), 200);
    const std::optional<velto::UpdateInfo> update = velto::test::await(velto::UpdateService::check(origin(), timeLimit));
    QVERIFY(update);
    QVERIFY(update->notes.contains(QStringLiteral("نمایشی")));
    QCOMPARE(update->downloadUrl, origin() + QLatin1Char('/'));
    QCOMPARE(get(update->downloadUrl), 200);

    QCOMPARE(get(origin() + QStringLiteral("/demo?update=off")), 200);
    QCOMPARE(velto::test::await(velto::UpdateService::check(origin(), timeLimit)), std::nullopt);
}

void TestDemoServer::heldSubscriptionIsAnsweredOnRelease()
{
    QCOMPARE(get(origin() + QStringLiteral("/demo?hold=on")), 200);
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    std::unique_ptr<QNetworkReply> held(manager.get(QNetworkRequest(QUrl(m_server->subscriptionLink()))));
    QSignalSpy finished(held.get(), &QNetworkReply::finished);
    // Created before the event loop has had a chance to send the held request, so an answer to it
    // would be counted here.
    QSignalSpy served(m_server.get(), &DemoServer::served);
    // Another path still answers, and the held request does not finish meanwhile.
    QCOMPARE(get(origin() + QStringLiteral("/s/status/velto-demo-account")), 200);
    // The one entry is the status request; a held request reported as served would make it two.
    QTRY_COMPARE(served.size(), 1);
    QVERIFY(!held->isFinished());

    QCOMPARE(get(origin() + QStringLiteral("/demo?hold=off")), 200);
    // The reply may already have finished while get() was spinning the event loop. wait() looks
    // only for a further signal and would then run into its limit, so the count is checked first.
    QVERIFY(finished.size() == 1 || finished.wait(int(timeLimit.count())));
    QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(held->readAll(), velto::demo::DemoAnswers::subscription());
    // Released for good: the next one is answered at once.
    QCOMPARE(get(m_server->subscriptionLink()), 200);
}

void TestDemoServer::badControlLeavesTheStateAlone()
{
    // Sets a state other than the one asked for below, so that a refused request which still
    // changed it would show.
    QCOMPARE(get(origin() + QStringLiteral("/demo?state=expired")), 200);
    QCOMPARE(get(origin() + QStringLiteral("/demo?state=gone")), 400);
    QCOMPARE(get(origin() + QStringLiteral("/demo?update=maybe")), 400);
    QCOMPARE(get(origin() + QStringLiteral("/demo?hold=maybe")), 400);
    QVERIFY(!m_server->holdingSubscription());
    QCOMPARE(m_server->state(), QStringLiteral("expired"));
    QVERIFY(!m_server->newerBuild());
    QCOMPARE(get(origin() + QStringLiteral("/s/someone-else")), 404);
}

// Networking needs an event loop but no display, so the application object is the one without a
// GUI.
QTEST_GUILESS_MAIN(TestDemoServer)
#include "test_demo_server.moc"

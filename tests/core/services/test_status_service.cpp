/*
 * Checks how an account status is read from JSON, turned into a quota share and fetched over HTTP.
 * The first slots feed tables of input to StatusService::readAnswer, StatusInfo::quotaPct and
 * StatusService::addresses, which need neither network nor stored data. The later ones write an
 * address into the test store, run a poll against loopback servers, then look at the returned
 * status and at the requests the servers recorded. The store is shared by the whole run: it is
 * opened once before the first test and emptied before each row, so a row has to write its own
 * address before polling.
 */
#include "status_service.h"
#include "test_store.h"

#include "preference_store.h"
#include "loopback_server.h"

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using velto::StatusInfo;
using velto::StatusService;
using MaybeStatus = std::optional<StatusInfo>;
using MaybePct = std::optional<double>;
using velto::test::LoopbackServer;
using velto::test::Route;

// QVariant has to know these types, because addColumn and QFETCH carry table cells through it.
Q_DECLARE_METATYPE(MaybeStatus)
Q_DECLARE_METATYPE(MaybePct)
Q_DECLARE_METATYPE(velto::test::Route)

namespace velto {
// QCOMPARE finds this by argument-dependent lookup when it prints a mismatch. StatusInfo, the
// optional's template argument, makes velto an associated namespace. The result must come from
// new[], as qstrdup gives, because Qt Test frees it with delete[].
char *toString(const MaybeStatus &status)
{
    if (!status)
        return qstrdup("none");
    // Keeps a missing number apart from a real 0 in the failure text.
    const auto opt = [](const std::optional<qint64> &n) {
        return n ? QString::number(*n) : QStringLiteral("none");
    };
    // All nine values go into a single arg() call, so a note that itself contains something like
    // "%8" is not substituted again. That overload takes strings only, hence the QString::number
    // calls.
    const QString text = QStringLiteral("{state=%1 daysLeft=%2 used=%3 quota=%4 maxIps=%5 "
                                        "devicesOnline=%6 announce=[%7] userNote=[%8] adminNote=[%9]}")
                             .arg(status->state, opt(status->daysLeft), QString::number(status->used),
                                  opt(status->quota), QString::number(status->maxIps),
                                  QString::number(status->devicesOnline), status->announce,
                                  status->userNote, status->adminNote);
    return qstrdup(text.toUtf8().constData());
}
} // namespace velto

namespace std {
// An optional of a plain double has only std as its associated namespace, so in velto this
// overload would not be found.
char *toString(const MaybePct &pct)
{
    // The temporary QByteArray lives until the end of the full expression, long enough for qstrdup
    // to copy from it.
    return qstrdup(pct ? QByteArray::number(*pct).constData() : "none");
}
} // namespace std

namespace {

// Builds an expected value in one expression. The four integers after daysLeft's slot convert
// silently, so swapping two of them compiles; keep to used, quota, maxIps, devicesOnline. Notes
// left out are null strings, which QString compares equal to empty ones.
StatusInfo status(QString state, std::optional<qint64> daysLeft, qint64 used,
                  std::optional<qint64> quota, qint64 maxIps, qint64 devicesOnline,
                  QString announce = {}, QString userNote = {}, QString adminNote = {})
{
    StatusInfo info;
    info.state = std::move(state);
    info.daysLeft = daysLeft;
    info.used = used;
    info.quota = quota;
    info.maxIps = maxIps;
    info.devicesOnline = devicesOnline;
    info.announce = std::move(announce);
    info.userNote = std::move(userNote);
    info.adminNote = std::move(adminNote);
    return info;
}

constexpr qint64 maxInt = std::numeric_limits<qint64>::max();

// Both servers serve this path and the stored addresses end in it, so a request's target shows
// whether the path was carried over intact.
const QString statusPath = QStringLiteral("/s/status/abcdefghij");
// Generous next to a loopback answer; the late routes wait well past it.
constexpr std::chrono::milliseconds timeLimit{1000};
// Must stay well above timeLimit: at 3000 ms against 1000 ms, the poll has to give up before the
// headers arrive.
constexpr std::chrono::milliseconds late{3000};

Route json(QByteArray body, int code = 200)
{
    return Route::text(code, std::move(body), "application/json");
}

// The delay is put before the headers, so the client sees no part of the answer within the limit.
Route lateJson(QByteArray body)
{
    Route route = json(std::move(body));
    route.headerDelay = late;
    return route;
}

// waitFor spins an event loop until the coroutine ends, so this thread keeps handling events while
// the request is under way.
MaybeStatus pollAgainst(const QString &gatewayOrigin)
{
    return QCoro::waitFor(StatusService::poll(velto::test::testStore(), gatewayOrigin, timeLimit));
}

} // namespace

class TestStatusService : public QObject {
    Q_OBJECT

private slots:
    void readAnswer_data();
    void readAnswer();
    void deeplyNestedNote();
    void quotaPct_data();
    void quotaPct();
    void addresses_data();
    void addresses();

    // Qt Test calls this one before all other tests, wherever it is declared, and init() before
    // each row.
    void initTestCase();
    void init();
    void noStoredAddress_data();
    void noStoredAddress();
    void askingOrder_data();
    void askingOrder();
    void charsetRule_data();
    void charsetRule();

private:
    // Holds the store's files and is deleted along with the test object, so it stays in place for
    // the whole run.
    QTemporaryDir m_profile;
};

// The rows pin three rules: a missing or null field takes its default, a number field of another
// type rejects the whole answer, and a text field of another type is kept in text form.
void TestStatusService::readAnswer_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<MaybeStatus>("expected");

    const StatusInfo defaults = status(QStringLiteral("unknown"), std::nullopt, 0, std::nullopt, 0, 0);
    QTest::newRow("empty object") << QStringLiteral("{}") << MaybeStatus(defaults);
    QTest::newRow("all null")
        << QStringLiteral(R"({"state":null,"days_left":null,"used":null,"quota":null,"max_ips":null,)"
                          R"("devices_online":null,"announce":null,"user_note":null,"admin_note":null})")
        << MaybeStatus(defaults);
    QTest::newRow("full")
        << QStringLiteral(R"({"state":"active","days_left":12,"used":1536,"quota":1073741824,)"
                          R"("max_ips":3,"devices_online":1,"announce":"hello","user_note":"u",)"
                          R"("admin_note":"a","extra":[1,2]})")
        << MaybeStatus(status(QStringLiteral("active"), 12, 1536, 1073741824, 3, 1,
                              QStringLiteral("hello"), QStringLiteral("u"), QStringLiteral("a")));
    // 3.9 gives 3, -2.7 gives -2 rather than -3, and 0.99 and -0.5 both give 0. A number written
    // as 1e3 counts as 1000.
    QTest::newRow("numbers truncated toward zero")
        << QStringLiteral(R"({"days_left":3.9,"used":-2.7,"quota":1e3,"max_ips":0.99,"devices_online":-0.5})")
        << MaybeStatus(status(QStringLiteral("unknown"), 3, -2, 1000, 0, 0));
    // Converting an out-of-range double to an integer is undefined in C++, so the bounds have to
    // be applied first. 1e30 and 2^64-1 become the largest qint64, -1e300 the smallest.
    QTest::newRow("numbers past the integer range saturate")
        << QStringLiteral(R"({"used":1e30,"quota":18446744073709551615,"days_left":-1e300})")
        << MaybeStatus(status(QStringLiteral("unknown"), std::numeric_limits<qint64>::min(), maxInt,
                              maxInt, 0, 0));
    QTest::newRow("days_left as text") << QStringLiteral(R"({"days_left":"3"})") << MaybeStatus();
    QTest::newRow("used as boolean") << QStringLiteral(R"({"used":true})") << MaybeStatus();
    QTest::newRow("quota as list") << QStringLiteral(R"({"quota":[1]})") << MaybeStatus();
    QTest::newRow("max_ips as object") << QStringLiteral(R"({"max_ips":{}})") << MaybeStatus();
    // One bad number discards the good state too; no partly filled status is returned.
    QTest::newRow("devices_online as text, rest fine")
        << QStringLiteral(R"({"state":"active","devices_online":"1"})") << MaybeStatus();
    QTest::newRow("numeric state")
        << QStringLiteral(R"({"state":5})") << MaybeStatus(status(QStringLiteral("5"), {}, 0, {}, 0, 0));
    QTest::newRow("boolean state")
        << QStringLiteral(R"({"state":false})")
        << MaybeStatus(status(QStringLiteral("false"), {}, 0, {}, 0, 0));
    // Unlike the notes, the state keeps its outer spaces.
    QTest::newRow("text state kept untrimmed")
        << QStringLiteral(R"({"state":" active "})")
        << MaybeStatus(status(QStringLiteral(" active "), {}, 0, {}, 0, 0));
    // The doubled backslashes leave JSON escapes for the parser to decode, while the single ones
    // are characters put in by the C++ compiler. U+FEFF is not white space to QString::trimmed(),
    // so that call alone would stop at it and leave the user note untrimmed. The admin note is
    // white space only and ends up empty.
    QTest::newRow("notes trimmed, Unicode white space and BOM included")
        << QStringLiteral("{\"announce\":\"  news  \",\"user_note\":\"\\u00a0\\ufeff\u0633\u0644\u0627\u0645\\u3000\\n\","
                          "\"admin_note\":\" \\t \"}")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("news"),
                              QString::fromUtf8("\u0633\u0644\u0627\u0645"), QString()));
    QTest::newRow("inner white space kept")
        << QStringLiteral(R"({"announce":" a  b "})")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("a  b")));
    // Lists and objects come back as compact JSON, with 1.5 and the inner null unchanged.
    QTest::newRow("non-text notes in text form")
        << QStringLiteral(R"({"announce":12,"user_note":["x",1.5,{"k":null}],"admin_note":true})")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("12"),
                              QStringLiteral(R"(["x",1.5,{"k":null}])"), QStringLiteral("true")));
    // Only an object at the top level counts, even when a list wraps a valid one.
    QTest::newRow("array answer") << QStringLiteral(R"([{"state":"active"}])") << MaybeStatus();
    QTest::newRow("text answer") << QStringLiteral(R"("active")") << MaybeStatus();
    QTest::newRow("null answer") << QStringLiteral("null") << MaybeStatus();
    QTest::newRow("empty body") << QString() << MaybeStatus();
    QTest::newRow("broken json") << QStringLiteral(R"({"state":"active")") << MaybeStatus();
    // A complete object followed by more text is rejected, so parsing must reach the end of the
    // input.
    QTest::newRow("trailing garbage") << QStringLiteral(R"({} {})") << MaybeStatus();
}

void TestStatusService::readAnswer()
{
    QFETCH(QString, json);
    QFETCH(MaybeStatus, expected);
    QCOMPARE(StatusService::readAnswer(json), expected);
}

// A hostile answer may nest a note a few hundred thousand levels deep; reading it must not
// exhaust the stack.
void TestStatusService::deeplyNestedNote()
{
    // Code that recursed once per level would need 400,000 stack frames here.
    constexpr int depth = 400'000;
    const QString json = QStringLiteral("{\"announce\":") + QString(depth, u'[') + QString(depth, u']')
        + u'}';
    const MaybeStatus info = StatusService::readAnswer(json);
    // QVERIFY returns from the test on failure, which keeps the dereferences below from touching
    // an empty optional.
    QVERIFY(info);
    // 400,000 opening and as many closing brackets make 800,000 characters: the note's text form
    // may neither drop nor add any.
    QCOMPARE(info->announce.size(), 2 * depth);
    QVERIFY(info->announce.startsWith(QStringLiteral("[[[")));
}

void TestStatusService::quotaPct_data()
{
    QTest::addColumn<qint64>("used");
    QTest::addColumn<std::optional<qint64>>("quota");
    QTest::addColumn<MaybePct>("expected");

    // 1536 / 1024 is 1.5, cut to 1; further down, -5 / 1024 is cut to 0.
    QTest::newRow("over quota clamps to 1") << qint64(1536) << std::optional<qint64>(1024) << MaybePct(1.0);
    QTest::newRow("half") << qint64(512) << std::optional<qint64>(1024) << MaybePct(0.5);
    QTest::newRow("nothing used") << qint64(0) << std::optional<qint64>(1024) << MaybePct(0.0);
    QTest::newRow("negative use clamps to 0") << qint64(-5) << std::optional<qint64>(1024) << MaybePct(0.0);
    // A quota of zero or less yields no percentage at all, which avoids the division and stays
    // distinct from 0 percent.
    QTest::newRow("quota 0") << qint64(10) << std::optional<qint64>(0) << MaybePct();
    QTest::newRow("negative quota") << qint64(10) << std::optional<qint64>(-1) << MaybePct();
    QTest::newRow("no quota") << qint64(10) << std::optional<qint64>() << MaybePct();
}

void TestStatusService::quotaPct()
{
    QFETCH(qint64, used);
    QFETCH(std::optional<qint64>, quota);
    QFETCH(MaybePct, expected);
    StatusInfo info;
    info.used = used;
    info.quota = quota;
    // Optionals are compared with plain ==, without the tolerance QCOMPARE gives bare doubles.
    // That works because 0, 0.5 and 1 are exact in binary.
    QCOMPARE(info.quotaPct(), expected);
}

// The order within each expected list matters, since it is the order in which the addresses are
// asked.
void TestStatusService::addresses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("expected");

    const QString gw = QStringLiteral("https://gw.example.net");
    QTest::newRow("other host: gateway mirror first")
        << QStringLiteral("https://sub.example.com/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/abcdefghij"),
                       QStringLiteral("https://sub.example.com/s/status/abcdefghij")};
    // The mirror is the gateway's origin plus the stored path and nothing else, whereas the stored
    // address is passed on whole.
    QTest::newRow("query, fragment, port and user info stay off the mirror")
        << QStringLiteral("http://me:pw@sub.example.com:8080/s/status/abcdefghij?x=1#top") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/abcdefghij"),
                       QStringLiteral("http://me:pw@sub.example.com:8080/s/status/abcdefghij?x=1#top")};
    // Equal hosts leave one entry, the stored address, even though http on port 8443 differs from
    // the gateway's https origin.
    QTest::newRow("gateway host alone, scheme and port ignored")
        << QStringLiteral("http://gw.example.net:8443/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("http://gw.example.net:8443/s/status/abcdefghij")};
    QTest::newRow("host compared without letter case")
        << QStringLiteral("https://GW.Example.NET/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("https://GW.Example.NET/s/status/abcdefghij")};
    // Decoding the path on the way would turn %20 into a bare space in the mirror address.
    QTest::newRow("encoded path kept")
        << QStringLiteral("https://sub.example.com/s/status/a%20b") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/a%20b"),
                       QStringLiteral("https://sub.example.com/s/status/a%20b")};
    QTest::newRow("empty") << QString() << gw << QStringList();
    QTest::newRow("not a URI") << QStringLiteral("http://exa mple.com/s/status/x") << gw << QStringList();
    QTest::newRow("no host cannot reach the gateway's name")
        << QStringLiteral("evil.example/s/status/x") << gw << QStringList();
}

void TestStatusService::addresses()
{
    QFETCH(QString, stored);
    QFETCH(QString, gateway);
    QFETCH(QStringList, expected);
    QCOMPARE(StatusService::addresses(stored, gateway), expected);
}

void TestStatusService::initTestCase()
{
    // Comes before the store is opened, so that standard locations already point to Qt's test
    // directories instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_profile.isValid());
    velto::test::openTestStore(m_profile.path());
}

void TestStatusService::init()
{
    // Without this, an address written by one row would still be there for the next, and the
    // "absent" row would not be absent.
    velto::test::testStore().clear();
}

void TestStatusService::noStoredAddress_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
}

void TestStatusService::noStoredAddress()
{
    QFETCH(std::optional<QString>, stored);
    if (stored)
        velto::test::testStore().write(velto::keys::statusUrl, *stored);
    // The optional keeps the two cases apart: an empty stored string comes back as a present,
    // empty value, not as none.
    QCOMPARE(QCoro::waitFor(StatusService::url(velto::test::testStore())), stored);

    LoopbackServer gateway;
    QVERIFY(gateway.listen());
    // The gateway would answer properly if asked, so a request sent by mistake shows up both as a
    // status and in the count.
    gateway.setRoute(statusPath, json(R"({"state":"active"})"));
    QCOMPARE(pollAgainst(QStringLiteral("http://127.0.0.1:%1").arg(gateway.port())), MaybeStatus());
    QCOMPARE(gateway.requests().size(), 0);
}

void TestStatusService::askingOrder_data()
{
    QTest::addColumn<bool>("onGatewayHost");
    QTest::addColumn<Route>("gatewayRoute");
    QTest::addColumn<Route>("ownRoute");
    QTest::addColumn<QString>("state"); // empty: none
    QTest::addColumn<int>("gatewayHits");
    QTest::addColumn<int>("ownHits");

    // The two states differ so that the result tells which server's answer was used.
    const Route gatewayOk = json(R"({"state":"from gateway"})");
    const Route ownOk = json(R"({"state":"from own server"})");
    const QString fromGateway = QStringLiteral("from gateway");
    const QString fromOwn = QStringLiteral("from own server");

    QTest::newRow("on the gateway's host: only the stored address")
        << true << gatewayOk << ownOk << fromOwn << 0 << 1;
    // The gateway would have succeeded, so zero hits and no status prove that it is not used as a
    // fallback.
    QTest::newRow("on the gateway's host, failing: no second try")
        << true << gatewayOk << json("{}", 404) << QString() << 0 << 1;
    QTest::newRow("other host: gateway's object stops there")
        << false << gatewayOk << ownOk << fromGateway << 1 << 0;
    QTest::newRow("gateway 404") << false << json("{}", 404) << ownOk << fromOwn << 1 << 1;
    // 204 is a success code, yet its empty body is no object, so the poll moves on.
    QTest::newRow("gateway 204") << false << json({}, 204) << ownOk << fromOwn << 1 << 1;
    // The gateway uses up its full limit and the stored address must still get time to answer, so
    // one limit cannot span both requests.
    QTest::newRow("gateway too late") << false << lateJson(R"({"state":"late"})") << ownOk << fromOwn << 1 << 1;
    QTest::newRow("gateway array") << false << json(R"([{"state":"x"}])") << ownOk << fromOwn << 1 << 1;
    QTest::newRow("gateway field of wrong type")
        << false << json(R"({"days_left":"3"})") << ownOk << fromOwn << 1 << 1;
    // The byte 0xFF never occurs in UTF-8. A lenient decoder would put a replacement character
    // there and accept the object, hiding the stored server's answer.
    QTest::newRow("gateway malformed UTF-8") << false << json("{\"state\":\"\xff\"}") << ownOk << fromOwn << 1 << 1;
    QTest::newRow("gateway not JSON") << false << json("<html></html>") << ownOk << fromOwn << 1 << 1;
    // "{}" alone would read as a valid status with default values, so here the 500 code has to be
    // what rejects the gateway's answer.
    QTest::newRow("both fail") << false << json("{}", 500) << lateJson("{}") << QString() << 1 << 1;
}

// Another host is reached as "localhost", the gateway as 127.0.0.1: both are this machine.
void TestStatusService::askingOrder()
{
    QFETCH(bool, onGatewayHost);
    QFETCH(Route, gatewayRoute);
    QFETCH(Route, ownRoute);
    QFETCH(QString, state);
    QFETCH(int, gatewayHits);
    QFETCH(int, ownHits);

    LoopbackServer gateway;
    LoopbackServer own;
    QVERIFY(gateway.listen());
    QVERIFY(own.listen());
    gateway.setRoute(statusPath, gatewayRoute);
    own.setRoute(statusPath, ownRoute);
    // Hosts are matched by name, not by the machine they resolve to, so "localhost" counts as
    // another host.
    const QString ownHost = onGatewayHost ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost");
    // The query and fragment are there to show which parts of the stored address reach each
    // server.
    const QString stored = QStringLiteral("http://%1:%2%3?k=1#f").arg(ownHost).arg(own.port()).arg(statusPath);
    velto::test::testStore().write(velto::keys::statusUrl, stored);

    const MaybeStatus info = pollAgainst(QStringLiteral("http://127.0.0.1:%1").arg(gateway.port()));

    QCOMPARE(info ? info->state : QString(), state);
    // The line above reads none as an empty string, so a returned status with an empty state would
    // pass it; this check tells them apart.
    QCOMPARE(info.has_value(), !state.isEmpty());
    QCOMPARE(gateway.requests().size(), gatewayHits);
    QCOMPARE(own.requests().size(), ownHits);
    // first() needs a non-empty list, so the headers are examined only where a request is
    // expected.
    if (gatewayHits > 0) {
        // The mirror carries the path alone.
        QCOMPARE(gateway.requests().first().target, statusPath.toUtf8());
        QCOMPARE(gateway.requests().first().headers.value("user-agent"), QByteArray("Velto/1.0"));
    }
    if (ownHits > 0) {
        // The query is sent to the stored address, but the fragment "#f" is not part of an HTTP
        // request target.
        QCOMPARE(own.requests().first().target, statusPath.toUtf8() + "?k=1");
        QCOMPARE(own.requests().first().headers.value("user-agent"), QByteArray("Velto/1.0"));
    }
}

void TestStatusService::charsetRule_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("announce");

    // Ends in "!": read as Latin-1, a final U+0645 would end in U+0085, which trimming removes.
    const QByteArray utf8 = QStringLiteral("\u0633\u0644\u0627\u0645!").toUtf8();
    // The same bytes are served in each row; only the declared type changes how they must be
    // decoded.
    QTest::newRow("application/json without charset: UTF-8")
        << QByteArray("application/json") << QString::fromUtf8(utf8);
    QTest::newRow("declared UTF-8") << QByteArray("text/plain; charset=utf-8") << QString::fromUtf8(utf8);
    // Latin-1 turns each byte into one character: four two-byte letters and "!" become nine
    // characters instead of five.
    QTest::newRow("text/plain without charset: Latin-1")
        << QByteArray("text/plain") << QString::fromLatin1(utf8);
    QTest::newRow("no content type: Latin-1") << QByteArray() << QString::fromLatin1(utf8);
}

void TestStatusService::charsetRule()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QString, announce);

    LoopbackServer own;
    QVERIFY(own.listen());
    // The JSON syntax is plain ASCII, so the body parses under either decoding and only the note's
    // text differs. The spaces around the note must be trimmed in both cases.
    own.setRoute(statusPath,
                 Route::text(200, "{\"announce\":\" " + QStringLiteral("\u0633\u0644\u0627\u0645!").toUtf8() + " \"}",
                             contentType));
    velto::test::testStore().write(velto::keys::statusUrl, own.url(statusPath).toString());

    // No server of this test listens on port 1, so the status can only come from the stored
    // address.
    const MaybeStatus info = pollAgainst(QStringLiteral("http://127.0.0.1:1"));
    QVERIFY(info);
    QCOMPARE(info->announce, announce);
}

// The guiless main creates a QCoreApplication, which supplies the event loop that polling needs
// without requiring a display.
QTEST_GUILESS_MAIN(TestStatusService)
#include "test_status_service.moc"

/*
 * Checks how an update announcement is read from JSON and how it is fetched over HTTP. The
 * readAnswer rows hand text straight to the parser, so they need no network; the check rows serve
 * a canned Route from a LoopbackServer and wait for the coroutine to finish. Both paths end in an
 * optional UpdateInfo that is empty whenever no update is offered, be it an old build, a bad
 * answer or a timeout. Each _data function fills the table that Qt Test feeds, row by row, to the
 * test function of the same name.
 */
#include "update_service.h"

#include "loopback_server.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <optional>

using velto::UpdateInfo;
using velto::UpdateService;
using MaybeUpdate = std::optional<UpdateInfo>;

using velto::test::LoopbackServer;
using velto::test::Route;

// Table cells travel through Qt's meta-type system, so the types given to addColumn and QFETCH are
// declared to it here.
Q_DECLARE_METATYPE(MaybeUpdate)
Q_DECLARE_METATYPE(velto::test::Route)

namespace velto {
// Lets a failed QCOMPARE print both sides. It stands in velto because argument-dependent lookup on
// std::optional<velto::UpdateInfo> also searches the namespace of the template argument.
char *toString(const MaybeUpdate &update)
{
    if (!update)
        return qstrdup("none");
    // Qt Test releases the returned text with delete[], and the temporary byte array dies with
    // this statement, so a qstrdup copy is handed out.
    return qstrdup(QStringLiteral("{version=[%1] notes=[%2] downloadUrl=[%3]}")
                       .arg(update->version, update->notes, update->downloadUrl)
                       .toUtf8()
                       .constData());
}
} // namespace velto

namespace {

const QString origin = QStringLiteral("https://gw.example.net");

// Builds a row's expected result. The download URL is the origin above plus a slash, and notes
// left out mean an empty string.
MaybeUpdate update(const QString &version, const QString &notes = {})
{
    return UpdateInfo{version, notes, QStringLiteral("https://gw.example.net/")};
}

const QString versionPath = QStringLiteral("/dl/velto-version.json");
constexpr std::chrono::milliseconds timeLimit{1000};
// Three times the limit, so a slow test machine does not turn a late answer into a timely one.
constexpr std::chrono::milliseconds late{3000};
// Code 7 is one above the current build 6, and the padded notes let check() see trimming as well:
// " faster " must arrive as "faster".
const QByteArray newer = R"({"app":"velto","code":7,"version":"1.0.7","notes":" faster "})";

} // namespace

class TestUpdateService : public QObject {
    Q_OBJECT

private slots:
    void readAnswer_data();
    void readAnswer();
    void check_data();
    void check();
    void noServer();
};

void TestUpdateService::readAnswer_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<MaybeUpdate>("expected");

    QTest::newRow("code 6 is this build") << QStringLiteral(R"({"app":"velto","code":6,"version":"1.0.6"})") << MaybeUpdate();
    QTest::newRow("code 7") << QStringLiteral(R"({"app":"velto","code":7,"version":"1.0.7","notes":"fixes"})")
                            << update(QStringLiteral("1.0.7"), QStringLiteral("fixes"));
    // The fraction is cut before comparing: 6.9 becomes 6, which is not newer than 6, while 7.9
    // becomes 7 and is.
    QTest::newRow("code 6.9 truncates to 6") << QStringLiteral(R"({"app":"velto","code":6.9,"version":"x"})") << MaybeUpdate();
    QTest::newRow("code 7.9 truncates to 7") << QStringLiteral(R"({"app":"velto","code":7.9,"version":"x"})")
                                             << update(QStringLiteral("x"));
    // Only a JSON number counts as a code. Converted, the text "7" would be newer than 6, yet it
    // must offer nothing.
    QTest::newRow("code as text") << QStringLiteral(R"({"app":"velto","code":"7","version":"x"})") << MaybeUpdate();
    QTest::newRow("code as boolean") << QStringLiteral(R"({"app":"velto","code":true})") << MaybeUpdate();
    QTest::newRow("code missing") << QStringLiteral(R"({"app":"velto","version":"x"})") << MaybeUpdate();
    QTest::newRow("code null") << QStringLiteral(R"({"app":"velto","code":null})") << MaybeUpdate();
    QTest::newRow("code negative") << QStringLiteral(R"({"app":"velto","code":-70})") << MaybeUpdate();
    // 1e40 fits no integer type but still has to count as newer. The absent version shows as "?".
    QTest::newRow("code past the integer range") << QStringLiteral(R"({"app":"velto","code":1e40})")
                                                 << update(QStringLiteral("?"));
    // In the app rows code 9 would be newer, so the app value alone decides: it must be exactly
    // the text "velto".
    QTest::newRow("app missing") << QStringLiteral(R"({"code":9})") << MaybeUpdate();
    QTest::newRow("app null") << QStringLiteral(R"({"app":null,"code":9})") << MaybeUpdate();
    QTest::newRow("app in capitals") << QStringLiteral(R"({"app":"Velto","code":9})") << MaybeUpdate();
    QTest::newRow("app with a space") << QStringLiteral(R"({"app":"velto ","code":9})") << MaybeUpdate();
    QTest::newRow("app as list") << QStringLiteral(R"({"app":["velto"],"code":9})") << MaybeUpdate();
    QTest::newRow("version missing") << QStringLiteral(R"({"app":"velto","code":9})") << update(QStringLiteral("?"));
    QTest::newRow("version null") << QStringLiteral(R"({"app":"velto","code":9,"version":null})")
                                  << update(QStringLiteral("?"));
    QTest::newRow("numeric version") << QStringLiteral(R"({"app":"velto","code":9,"version":2})") << update(QStringLiteral("2"));
    QTest::newRow("real version") << QStringLiteral(R"({"app":"velto","code":9,"version":1.5})") << update(QStringLiteral("1.5"));
    QTest::newRow("version kept untrimmed") << QStringLiteral(R"({"app":"velto","code":9,"version":" 2.0 "})")
                                            << update(QStringLiteral(" 2.0 "));
    // The doubled backslashes leave the escapes for the JSON reader to decode. No-break space and
    // byte-order mark count as white space too, so nothing remains.
    QTest::newRow("notes of white space")
        << QStringLiteral("{\"app\":\"velto\",\"code\":9,\"version\":\"v\",\"notes\":\" \\n\\t\\u00a0\\ufeff \"}")
        << update(QStringLiteral("v"), QString());
    QTest::newRow("notes trimmed") << QStringLiteral(R"({"app":"velto","code":9,"version":"v","notes":"\n  new orb \n"})")
                                   << update(QStringLiteral("v"), QStringLiteral("new orb"));
    // Notes that are not text are shown as compact JSON instead of causing a refusal.
    QTest::newRow("notes as list") << QStringLiteral(R"({"app":"velto","code":9,"version":"v","notes":["a","b"]})")
                                   << update(QStringLiteral("v"), QStringLiteral(R"(["a","b"])"));
    QTest::newRow("array answer") << QStringLiteral(R"([{"app":"velto","code":9}])") << MaybeUpdate();
    QTest::newRow("broken json") << QStringLiteral(R"({"app":"velto","code":9)") << MaybeUpdate();
    QTest::newRow("empty body") << QString() << MaybeUpdate();
}

void TestUpdateService::readAnswer()
{
    QFETCH(QString, json);
    QFETCH(MaybeUpdate, expected);
    QCOMPARE(UpdateService::readAnswer(json, origin), expected);
}

void TestUpdateService::check_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("expectUpdate");

    QTest::newRow("newer build") << Route::text(200, newer, "application/json") << true;
    QTest::newRow("newer build, no content type") << Route::text(200, newer) << true;
    QTest::newRow("same build") << Route::text(200, R"({"app":"velto","code":6})", "application/json") << false;
    // The body is a valid newer announcement, so the status code alone must cause the refusal.
    QTest::newRow("404") << Route::text(404, newer, "application/json") << false;
    QTest::newRow("500") << Route::text(500, newer, "application/json") << false;
    QTest::newRow("204") << Route::text(204, {}) << false;
    QTest::newRow("array") << Route::text(200, "[" + newer + "]", "application/json") << false;
    // The byte 0xC3 opens a two-byte UTF-8 sequence, but a quote follows. It sits in its own
    // literal because a raw string would not process the \x escape.
    QTest::newRow("malformed UTF-8")
        << Route::text(200, R"({"app":"velto","code":7,"notes":")" + QByteArray("\xc3") + "\"}",
                       "application/json; charset=utf-8")
        << false;

    Route lateHeaders = Route::text(200, newer, "application/json");
    lateHeaders.headerDelay = late;
    QTest::newRow("answers too late") << lateHeaders << false;

    // Headers come at once; the body trickles past the limit.
    Route trickle = Route::text(200, newer, "application/json");
    // The 61-byte body goes out in eight pieces; seven pauses of 400 ms make 2.8 s against a limit
    // of 1 s. The limit therefore has to cover the body, not just the wait for headers.
    trickle.chunkBytes = 8;
    trickle.chunkDelay = std::chrono::milliseconds(400);
    QTest::newRow("body too late") << trickle << false;
}

void TestUpdateService::check()
{
    QFETCH(Route, route);
    QFETCH(bool, expectUpdate);

    LoopbackServer gateway;
    QVERIFY(gateway.listen());
    gateway.setRoute(versionPath, route);
    // Hides the file-level origin. The port belongs to the server just started, so listen() has to
    // come first.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(gateway.port());

    // waitFor runs an event loop until the coroutine ends, so network events are still handled
    // while this function waits.
    const MaybeUpdate result = QCoro::waitFor(UpdateService::check(origin, timeLimit));

    QCOMPARE(result.has_value(), expectUpdate);
    if (expectUpdate) {
        // Reached only after the comparison above has shown that a value is present. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(*result, (UpdateInfo{QStringLiteral("1.0.7"), QStringLiteral("faster"), origin + u'/'}));
    }
    // Exactly one request in every row: an error status or a timeout must not lead to a retry.
    QCOMPARE(gateway.requests().size(), 1);
    QCOMPARE(gateway.requests().first().method, QByteArray("GET"));
    QCOMPARE(gateway.requests().first().target, versionPath.toUtf8());
    QCOMPARE(gateway.requests().first().headers.value("user-agent"), QByteArray("Velto/6"));
}

void TestUpdateService::noServer()
{
    // Port 1 on the loopback address: refused at once.
    QCOMPARE(QCoro::waitFor(UpdateService::check(QStringLiteral("http://127.0.0.1:1"), timeLimit)),
             MaybeUpdate());
}

// Creates a QCoreApplication, whose event loop the network code needs, without requiring a
// display.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"

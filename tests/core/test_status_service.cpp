/*
 * Checks how a subscription status answer is turned into a StatusInfo, how its used share is
 * worked out, and which addresses are asked for it. The JSON rows show two levels of tolerance: a
 * missing or null field falls back to a default, while a number field of the wrong type refuses
 * the whole answer. The status() helper builds the expected values, and the toString overloads
 * make failed comparisons readable. No test here opens a connection, since each one calls a
 * function on plain values and compares the result.
 */
#include "core/status_service.h"

#include <QTest>

#include <optional>

using velto::StatusInfo;
using velto::StatusService;
using MaybeStatus = std::optional<StatusInfo>;
using MaybePct = std::optional<double>;

Q_DECLARE_METATYPE(MaybeStatus)
Q_DECLARE_METATYPE(MaybePct)

namespace velto {
// Found by argument-dependent lookup through velto::StatusInfo, the optional's template argument.
// Without it a failed row could not show the fields that differ.
char *toString(const MaybeStatus &status)
{
    if (!status)
        return qstrdup("none");
    // Prints an absent number as "none", so that it can be told from a real 0.
    const auto opt = [](const std::optional<qint64> &n) {
        return n ? QString::number(*n) : QStringLiteral("none");
    };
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
// std::optional<double> has no velto type in it, so argument-dependent lookup searches only std;
// an overload in velto would not be found for it.
char *toString(const MaybePct &pct)
{
    // QByteArray::number writes six significant digits by default, so two values that differ
    // further down fail the comparison but print alike.
    return qstrdup(pct ? QByteArray::number(*pct).constData() : "none");
}
} // namespace std

namespace {

// Builds an expected value field by field. For daysLeft and quota an argument of {} means absent,
// not 0. Several neighbouring parameters are plain qint64, so swapped arguments would compile
// unnoticed: maxIps comes before devicesOnline.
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
};

void TestStatusService::readAnswer_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<MaybeStatus>("expected");

    // What an answer without any fields gives. Days left and quota stay absent, because 0 would
    // mean expired or no allowance, whereas the other three numbers start at 0.
    const StatusInfo defaults = status(QStringLiteral("unknown"), std::nullopt, 0, std::nullopt, 0, 0);
    QTest::newRow("empty object") << QStringLiteral("{}") << MaybeStatus(defaults);
    // A null field counts as a missing one, so this row shares its expected value with the empty
    // object.
    QTest::newRow("all null")
        << QStringLiteral(R"({"state":null,"days_left":null,"used":null,"quota":null,"max_ips":null,)"
                          R"("devices_online":null,"announce":null,"user_note":null,"admin_note":null})")
        << MaybeStatus(defaults);
    // The unknown key "extra" is passed over and does not spoil the answer.
    QTest::newRow("full")
        << QStringLiteral(R"({"state":"active","days_left":12,"used":1536,"quota":1073741824,)"
                          R"("max_ips":3,"devices_online":1,"announce":"hello","user_note":"u",)"
                          R"("admin_note":"a","extra":[1,2]})")
        << MaybeStatus(status(QStringLiteral("active"), 12, 1536, 1073741824, 3, 1,
                              QStringLiteral("hello"), QStringLiteral("u"), QStringLiteral("a")));
    // Truncation, not rounding down: -2.7 becomes -2 where a floor would give -3, and both 0.99
    // and -0.5 become 0.
    QTest::newRow("numbers truncated toward zero")
        << QStringLiteral(R"({"days_left":3.9,"used":-2.7,"quota":1e3,"max_ips":0.99,"devices_online":-0.5})")
        << MaybeStatus(status(QStringLiteral("unknown"), 3, -2, 1000, 0, 0));
    // 18446744073709551615 is 2^64 - 1; a plain cast to a signed 64-bit number would turn it into
    // -1. It must stop at the largest qint64 instead, and -1e300 at the smallest.
    QTest::newRow("numbers past the integer range saturate")
        << QStringLiteral(R"({"used":1e30,"quota":18446744073709551615,"days_left":-1e300})")
        << MaybeStatus(status(QStringLiteral("unknown"), std::numeric_limits<qint64>::min(), maxInt,
                              maxInt, 0, 0));
    // A number field of another type refuses the whole answer instead of taking a default, even
    // where the text "3" could be converted.
    QTest::newRow("days_left as text") << QStringLiteral(R"({"days_left":"3"})") << MaybeStatus();
    QTest::newRow("used as boolean") << QStringLiteral(R"({"used":true})") << MaybeStatus();
    QTest::newRow("quota as list") << QStringLiteral(R"({"quota":[1]})") << MaybeStatus();
    QTest::newRow("max_ips as object") << QStringLiteral(R"({"max_ips":{}})") << MaybeStatus();
    // A good state next to the bad field does not save the answer: the result is empty, not partly
    // filled.
    QTest::newRow("devices_online as text, rest fine")
        << QStringLiteral(R"({"state":"active","devices_online":"1"})") << MaybeStatus();
    // Text fields are more lenient than number fields: 5 becomes "5" and false becomes "false".
    QTest::newRow("numeric state")
        << QStringLiteral(R"({"state":5})") << MaybeStatus(status(QStringLiteral("5"), {}, 0, {}, 0, 0));
    QTest::newRow("boolean state")
        << QStringLiteral(R"({"state":false})")
        << MaybeStatus(status(QStringLiteral("false"), {}, 0, {}, 0, 0));
    // The state keeps its outer spaces, unlike the three notes, which are trimmed.
    QTest::newRow("text state kept untrimmed")
        << QStringLiteral(R"({"state":" active "})")
        << MaybeStatus(status(QStringLiteral(" active "), {}, 0, {}, 0, 0));
    // The escapes with a doubled backslash are decoded by the JSON reader, the Arabic letters
    // already by the compiler. A note of nothing but white space ends up empty.
    QTest::newRow("notes trimmed, Unicode white space and BOM included")
        << QStringLiteral("{\"announce\":\"  news  \",\"user_note\":\"\\u00a0\\ufeff\u0633\u0644\u0627\u0645\\u3000\\n\","
                          "\"admin_note\":\" \\t \"}")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("news"),
                              QString::fromUtf8("\u0633\u0644\u0627\u0645"), QString()));
    QTest::newRow("inner white space kept")
        << QStringLiteral(R"({"announce":" a  b "})")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("a  b")));
    // A list becomes its compact JSON text, with the null inside it kept; the rule that null means
    // missing applies only to the field itself.
    QTest::newRow("non-text notes in text form")
        << QStringLiteral(R"({"announce":12,"user_note":["x",1.5,{"k":null}],"admin_note":true})")
        << MaybeStatus(status(QStringLiteral("unknown"), {}, 0, {}, 0, 0, QStringLiteral("12"),
                              QStringLiteral(R"(["x",1.5,{"k":null}])"), QStringLiteral("true")));
    // The answer itself must be an object: a list holding a good one, a bare text and null are all
    // refused.
    QTest::newRow("array answer") << QStringLiteral(R"([{"state":"active"}])") << MaybeStatus();
    QTest::newRow("text answer") << QStringLiteral(R"("active")") << MaybeStatus();
    QTest::newRow("null answer") << QStringLiteral("null") << MaybeStatus();
    QTest::newRow("empty body") << QString() << MaybeStatus();
    QTest::newRow("broken json") << QStringLiteral(R"({"state":"active")") << MaybeStatus();
    // The first object is complete and valid, so this row checks that nothing but white space may
    // follow it.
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
    // Gives 400,000 opening and as many closing brackets. Code that calls itself once per level
    // would need that many stack frames at the same time.
    constexpr int depth = 400'000;
    const QString json = QStringLiteral("{\"announce\":") + QString(depth, u'[') + QString(depth, u']')
        + u'}';
    const MaybeStatus info = StatusService::readAnswer(json);
    QVERIFY(info);
    // The note is a list, so it is kept as JSON text with every bracket in it: 800,000 characters.
    // A reader that cut the nesting short would fail here.
    QCOMPARE(info->announce.size(), 2 * depth);
    QVERIFY(info->announce.startsWith(QStringLiteral("[[[")));
}

void TestStatusService::quotaPct_data()
{
    QTest::addColumn<qint64>("used");
    QTest::addColumn<std::optional<qint64>>("quota");
    QTest::addColumn<MaybePct>("expected");

    // The result is a share from 0 to 1, not a percentage: 1536 / 1024 is 1.5 and is cut to 1, and
    // -5 / 1024 is raised to 0.
    QTest::newRow("over quota clamps to 1") << qint64(1536) << std::optional<qint64>(1024) << MaybePct(1.0);
    QTest::newRow("half") << qint64(512) << std::optional<qint64>(1024) << MaybePct(0.5);
    QTest::newRow("nothing used") << qint64(0) << std::optional<qint64>(1024) << MaybePct(0.0);
    QTest::newRow("negative use clamps to 0") << qint64(-5) << std::optional<qint64>(1024) << MaybePct(0.0);
    // A quota of zero or below gives no share at all, which avoids a division by zero and keeps
    // such a case apart from a full one.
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
    // Optionals are compared with ==, without the tolerance QCOMPARE has for plain doubles. That
    // works because 0, 0.5 and 1 are exact in binary.
    QCOMPARE(info.quotaPct(), expected);
}

void TestStatusService::addresses_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("expected");

    const QString gw = QStringLiteral("https://gw.example.net");
    // The order is part of the expectation: the mirror on the gateway comes before the stored
    // address.
    QTest::newRow("other host: gateway mirror first")
        << QStringLiteral("https://sub.example.com/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/abcdefghij"),
                       QStringLiteral("https://sub.example.com/s/status/abcdefghij")};
    // The mirror takes scheme and host from the gateway and only the path from the stored address.
    // The stored address follows unchanged, login, port, query and fragment included.
    QTest::newRow("query, fragment, port and user info stay off the mirror")
        << QStringLiteral("http://me:pw@sub.example.com:8080/s/status/abcdefghij?x=1#top") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/abcdefghij"),
                       QStringLiteral("http://me:pw@sub.example.com:8080/s/status/abcdefghij?x=1#top")};
    // Only the host decides whether a mirror is added. Here it is the gateway's own, so the stored
    // address stands alone, its http and port 8443 untouched.
    QTest::newRow("gateway host alone, scheme and port ignored")
        << QStringLiteral("http://gw.example.net:8443/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("http://gw.example.net:8443/s/status/abcdefghij")};
    QTest::newRow("host compared without letter case")
        << QStringLiteral("https://GW.Example.NET/s/status/abcdefghij") << gw
        << QStringList{QStringLiteral("https://GW.Example.NET/s/status/abcdefghij")};
    // The %20 must neither be decoded to a space nor encoded again to %2520 when the path moves to
    // the other host.
    QTest::newRow("encoded path kept")
        << QStringLiteral("https://sub.example.com/s/status/a%20b") << gw
        << QStringList{QStringLiteral("https://gw.example.net/s/status/a%20b"),
                       QStringLiteral("https://sub.example.com/s/status/a%20b")};
    QTest::newRow("empty") << QString() << gw << QStringList();
    QTest::newRow("not a URI") << QStringLiteral("http://exa mple.com/s/status/x") << gw << QStringList();
    // Without a scheme the whole text parses as a relative path and the host is empty. The list
    // must then be empty too, and not hold a gateway address built from that path.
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

QTEST_GUILESS_MAIN(TestStatusService)
#include "test_status_service.moc"

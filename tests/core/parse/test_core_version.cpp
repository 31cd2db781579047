/*
 * Checks how a core's version is read from its printed output and how the built configuration is
 * then fitted to that version. parseCoreVersion gets whole outputs and must find the version on
 * their first line. adaptConfig gets one document built from three fixed servers: below 1.11 it
 * throws, for 1.11 it changes nothing, and from 1.12 on, or with no readable version, it gives the
 * form kept in a reference file. The remaining tests spell out the changed dns and route parts and
 * show that the resolver's address is taken from the built document.
 */
#include "config_builder.h"
#include "core_version.h"
#include "json_text.h"

#include <QFile>
#include <QTest>

#include <optional>

using namespace velto;
using Json = nlohmann::ordered_json;

namespace {

// Three servers as the link parser makes them; the first and third share a server name.
std::vector<Outbound> threeServers()
{
    // The reference file holds the document made from exactly these servers, so a change to a
    // value or to the key order here needs the same change there.
    return {
        Json::parse(R"({"type":"vless","tag":"1-Frankfurt","server":"de.example.com","server_port":443,)"
                    R"("uuid":"0f4b2a5e-7a1c-4c8e-9d3f-2b6a8e1c5d70","flow":"xtls-rprx-vision",)"
                    R"("tls":{"enabled":true,"server_name":"de.example.com"}})"),
        Json::parse(R"({"type":"shadowsocks","tag":"2-Amsterdam","server":"203.0.113.7","server_port":8388,)"
                    R"("method":"chacha20-ietf-poly1305","password":"s3cret"})"),
        Json::parse(R"({"type":"trojan","tag":"3-Frankfurt 2","server":"de.example.com","server_port":8443,)"
                    R"("password":"tr0jan","tls":{"enabled":true,"server_name":"de.example.com"}})"),
    };
}

QByteArray compact(const Json &document)
{
    return QByteArray::fromStdString(toCompactJson(document));
}

QByteArray referenceText()
{
    // VELTO_TEST_DATA must be a string literal, as it is joined to the path at compile time. The
    // file is parsed and encoded again, so its white space does not matter but its key order does.
    // If it cannot be opened, the empty result equals no document and the comparison fails.
    QFile file(QStringLiteral(VELTO_TEST_DATA "/config_three_servers_1.12.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return compact(Json::parse(file.readAll().toStdString()));
}

std::optional<CoreVersion> answer(const QByteArray &version)
{
    if (version.isEmpty())
        return std::nullopt; // no answer, or one that could not be read
    const std::string output = "sing-box version " + version.toStdString() + "\n\nEnvironment: go1.24 linux/amd64\n";
    return parseCoreVersion(output);
}

} // namespace

class TestCoreVersion : public QObject {
    Q_OBJECT
private slots:
    void parsesTheFirstLine_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("text"); // empty: not readable
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::newRow("release") << QByteArray("sing-box version 1.12.0\n\nEnvironment: go1.24") << QByteArray("1.12.0")
                                 << 1 << 12 << 0;
        QTest::newRow("pre-release, CRLF") << QByteArray("sing-box version 1.14.0-alpha.2\r\n")
                                           << QByteArray("1.14.0-alpha.2") << 1 << 14 << 0;
        QTest::newRow("no newline") << QByteArray("sing-box version 1.10.7") << QByteArray("1.10.7") << 1 << 10 << 7;
        // Characters that cannot belong to a version end it and do not make it unreadable:
        // "1.11.15<b>x</b>" gives the text "1.11.15". Fewer than three numbers, as in the next
        // row, do make it unreadable.
        QTest::newRow("suffix cut at odd characters") << QByteArray("sing-box version 1.11.15<b>x</b>")
                                                      << QByteArray("1.11.15") << 1 << 11 << 15;
        QTest::newRow("two parts") << QByteArray("sing-box version 1.12\n") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("other program") << QByteArray("xray version 1.12.0\n") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("not the first line") << QByteArray("warning: x\nsing-box version 1.12.0\n") << QByteArray() << 0
                                            << 0 << 0;
        QTest::newRow("leading v") << QByteArray("sing-box version v1.12.0") << QByteArray() << 0 << 0 << 0;
        QTest::newRow("empty") << QByteArray() << QByteArray() << 0 << 0 << 0;
    }
    void parsesTheFirstLine()
    {
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, text);
        const auto parsed = parseCoreVersion(std::string_view(output.constData(), size_t(output.size())));
        // An empty text column marks an unreadable output. The zeros in the number columns of such
        // rows are never compared, because the test returns before reaching them.
        QCOMPARE(parsed.has_value(), !text.isEmpty());
        if (!parsed)
            return;
        QCOMPARE(QByteArray::fromStdString(parsed->text), text);
        // QTEST fetches the expected value by column name, so the member's type has to be the
        // column's own type, int.
        QTEST(parsed->major, "major");
        QTEST(parsed->minor, "minor");
        QTEST(parsed->patch, "patch");
    }

    // The document each core gets; "current" is the reference in tests/data.
    void fitsTheDocumentToTheCore_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("expected"); // "current", "as built" or "too old"
        QTest::newRow("1.10.7") << QByteArray("1.10.7") << QStringLiteral("too old");
        QTest::newRow("0.9.0") << QByteArray("0.9.0") << QStringLiteral("too old");
        QTest::newRow("1.11.0") << QByteArray("1.11.0") << QStringLiteral("as built");
        QTest::newRow("1.11.15") << QByteArray("1.11.15") << QStringLiteral("as built");
        QTest::newRow("1.12.0") << QByteArray("1.12.0") << QStringLiteral("current");
        QTest::newRow("1.13.3") << QByteArray("1.13.3") << QStringLiteral("current");
        QTest::newRow("1.14.0-alpha.2") << QByteArray("1.14.0-alpha.2") << QStringLiteral("current");
        QTest::newRow("1.14.4") << QByteArray("1.14.4") << QStringLiteral("current");
        // The minor number 0 is below 11, yet this core is current: the major number has to be
        // compared before the minor one.
        QTest::newRow("2.0.0") << QByteArray("2.0.0") << QStringLiteral("current");
        QTest::newRow("unreadable or no answer") << QByteArray() << QStringLiteral("current");
    }
    void fitsTheDocumentToTheCore()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, expected);
        const Json built = ConfigBuilder::build(threeServers());
        const auto core = answer(version);
        // A row whose version failed to parse would otherwise be tested as an unknown core, and a
        // "current" row would pass without testing its version.
        QCOMPARE(core.has_value(), !version.isEmpty());

        if (expected == QLatin1String("too old")) {
            try {
                adaptConfig(built, core);
                QFAIL("a core older than 1.11 was accepted");
            } catch (const UnsupportedCoreError &error) {
                // The whole Persian message is compared, with the version put in for %1 and what()
                // read as UTF-8. A change of wording in adaptConfig has to be repeated here.
                const QString message = QString::fromUtf8(error.what());
                QCOMPARE(message, QStringLiteral("نسخه sing-box (%1) قدیمی است؛ نسخه 1.11 یا جدیدتر لازم است")
                                      .arg(QString::fromLatin1(version)));
            }
            return;
        }
        const QByteArray adapted = compact(adaptConfig(built, core));
        if (expected == QLatin1String("as built"))
            QCOMPARE(adapted, compact(built));
        else
            QCOMPARE(adapted, referenceText());
    }

    // The parts the newer cores need, spelled out apart from the reference file.
    void currentFormInDetail()
    {
        const Json built = ConfigBuilder::build(threeServers());
        const Json adapted = adaptConfig(built, answer("1.13.3"));
        // No DNS rule is left in this form. The servers' names are resolved through
        // default_domain_resolver in the route part below, which refers to the DNS server tagged
        // "local".
        QCOMPARE(compact(adapted["dns"]),
                 QByteArray(R"({"servers":[{"type":"https","tag":"remote","server":"1.1.1.1","detour":"proxy"},)"
                            R"({"type":"local","tag":"local"}],"final":"remote"})"));
        QCOMPARE(compact(adapted["route"]),
                 QByteArray(R"({"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},)"
                            R"({"ip_is_private":true,"outbound":"direct"}],"auto_detect_interface":true,)"
                            R"("final":"proxy","default_domain_resolver":"local"})"));
        // Everything else as built, in the built order.
        Json rest = adapted;
        Json builtRest = built;
        for (const char *key : {"dns", "route"}) {
            rest.erase(key);
            builtRest.erase(key);
        }
        QCOMPARE(compact(rest), compact(builtRest));
        // Erasing dns and route above also removed any trace of where they stood, so the
        // document's first and last keys are checked on the unerased copy.
        QCOMPARE(QByteArray::fromStdString(adapted.begin().key()), QByteArray("log"));
        QCOMPARE(QByteArray::fromStdString((--adapted.end()).key()), QByteArray("route"));
    }

    void resolverFollowsTheBuilder()
    {
        Json built = ConfigBuilder::build(threeServers());
        built["dns"]["servers"][0]["address"] = "https://9.9.9.9/dns-query";
        const Json adapted = adaptConfig(built, std::nullopt);
        QCOMPARE(adapted["dns"]["servers"][0]["server"].get<std::string>(), std::string("9.9.9.9"));
    }
};

QTEST_GUILESS_MAIN(TestCoreVersion)
#include "test_core_version.moc"

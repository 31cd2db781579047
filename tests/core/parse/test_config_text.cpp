/*
 * Checks that the text ConfigText writes for a server list is, byte for byte, the document
 * ConfigBuilder builds from the same records once adaptConfig has fitted it to the core's version.
 * A row gives either a subscription body, read by SubParser for the reference and by
 * ServerList::fromBody for the text under test, or a cached JSON array whose records serve both.
 * Each row is compared for four reported versions. A last test expects an exception for a core
 * older than 1.11.
 */
#include "config_builder.h"
#include "config_text.h"
#include "core_version.h"
#include "json_text.h"
#include "server_list.h"
#include "sub_parser.h"

#include <QTest>

using namespace velto;

namespace {

using Json = nlohmann::ordered_json;

// What the configuration is defined as: the builder's document, fitted to the core, encoded.
QByteArray expected(const std::vector<Outbound> &records, const std::optional<CoreVersion> &version)
{
    return QByteArray::fromStdString(toCompactJson(adaptConfig(ConfigBuilder::build(records), version)));
}

QByteArray written(const ServerList &list, const std::optional<CoreVersion> &version)
{
    return QByteArray::fromStdString(ConfigText(list, version).text());
}

std::string vmess(const char *json) { return "vmess://" + QByteArray(json).toBase64().toStdString(); }

} // namespace

class TestConfigText : public QObject {
    Q_OBJECT
private slots:
    void sameAsTheBuilder_data();
    void sameAsTheBuilder();
    void tooOldCoreRefused();
};

void TestConfigText::sameAsTheBuilder_data()
{
    QTest::addColumn<QByteArray>("body");    // read as a subscription; or, when empty,
    QTest::addColumn<QByteArray>("records"); // a cached list's JSON
    const std::string links =
        "vless://id-1@de.example.com:443?security=reality&sni=www.site.com&pbk=K&sid=ab#%F0%9F%87%A9%F0%9F%87%AA\n"
        "trojan://secret@t.example.org:8443?type=ws&path=%2Fp&host=h.example#quote%22back%5Cslash\n"
        + vmess(R"({"v":"2","ps":"vm","add":"de.example.com","port":"443","id":"u","net":"grpc","tls":"tls"})") + "\n"
        "ss://" + QByteArray("aes-128-gcm:pw").toBase64().toStdString() + "@203.0.113.7:8388#ss\n"
        "hy2://p@T.example.org:443?obfs=salamander&obfs-password=o#same-name\n"
        "hysteria2://p@t.example.org:443#same-name\n"
        "vless://id-2@203.0.113.7:2053#ss-host-again\n";
    QTest::newRow("every kind, repeated servers and names") << QByteArray::fromStdString(links) << QByteArray();
    QTest::newRow("Base64 body") << QByteArray::fromStdString(links).toBase64() << QByteArray();
    QTest::newRow("one server") << QByteArray("trojan://p@t.example:443#a") << QByteArray();
    QTest::newRow("cached: empty") << QByteArray() << QByteArray("[]");
    // The JSON library holds 1 and 1.0 equal though they are written differently, while the text
    // "1" is another value. The later records have no server, are not objects, or repeat a nested
    // or escaped server.
    QTest::newRow("cached: servers that are not texts, compared by value")
        << QByteArray()
        << QByteArray(R"([{"tag":"a","server":1},{"tag":"b","server":1.0},{"tag":"c","server":"1"},)"
                      R"({"tag":"d"},{"type":"x"},"text",{"server":{"h":[1]},"tag":7},{"server":{"h":[1]}},)"
                      R"({"server":"s\u0001\"x"},{"tag":"e","server":"s\u0001\"x"}])");
    // Values spelled like the stand-in's own marks are filled in as they are, not taken for marks.
    QTest::newRow("cached: tags and servers spelled like the marks")
        << QByteArray()
        << QByteArray(R"([{"tag":"\u0001server","server":"\u0001tag"},{"tag":"\u0001tag","server":"\u0001server"}])");
}

// Byte for byte the builder's document, for every kind of core: 1.11 keeps the DNS rule with the
// servers' names, 1.12 and newer and an unknown version get the adapted document.
void TestConfigText::sameAsTheBuilder()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, records);
    // The records column decides the path. An empty cached list is the two characters "[]", not an
    // empty column, so it is still read as records.
    const std::vector<Outbound> input = records.isEmpty()
        ? SubParser::parseBody(std::string_view(body.constData(), size_t(body.size())))
        : Json::parse(records.toStdString()).get<std::vector<Outbound>>();
    const ServerList list = records.isEmpty() ? ServerList::fromBody(std::string_view(body.constData(), size_t(body.size())))
                                              : ServerList(input);
    QCOMPARE(list.size(), input.size());
    for (const char *reported : {"sing-box version 1.11.4", "sing-box version 1.12.0", "sing-box version 1.14.0-alpha.2",
                                 "unknown"}) {
        const std::optional<CoreVersion> version = parseCoreVersion(reported);
        QCOMPARE(written(list, version), expected(input, version));
    }
}

void TestConfigText::tooOldCoreRefused()
{
    const ServerList list(SubParser::parseBody("trojan://p@t.example:443#a"));
    // Constructing ConfigText must already throw: text() is not called here, so a refusal put off
    // until the text is asked for would fail this test.
    QVERIFY_THROWS_EXCEPTION(UnsupportedCoreError, ConfigText(list, parseCoreVersion("sing-box version 1.10.7")));
}

QTEST_GUILESS_MAIN(TestConfigText)
#include "test_config_text.moc"

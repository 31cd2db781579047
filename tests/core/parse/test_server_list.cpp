/*
 * Checks that a ServerList holds the same JSON text that encoding its records would give, whether
 * it was read straight from a subscription body or made from parsed records. SubParser::parseBody
 * and toCompactJson supply the reference. Each test compares the whole array first and then,
 * record by record, the tag and server texts the list gives out by index.
 */
#include "json_text.h"
#include "server_list.h"
#include "sub_parser.h"

#include <QTest>

using namespace velto;

namespace {

using Json = nlohmann::ordered_json;

QByteArray encoded(const Json &value) { return QByteArray::fromStdString(toCompactJson(value)); }
// The length is passed on because a view need not end in a zero byte.
QByteArray text(std::string_view value) { return QByteArray(value.data(), qsizetype(value.size())); }

// What the builder reads of a record: the key's value, null when it has none.
Json valueOf(const Json &record, const char *key)
{
    // Looking up a missing key in a const record is not allowed, so contains() has to come first.
    // A missing key and an explicit null both end up as the text "null".
    return record.is_object() && record.contains(key) ? record[key] : Json();
}

std::string vmess(const char *json) { return "vmess://" + QByteArray(json).toBase64().toStdString(); }

// Every kind of link, repeated servers, names that need escaping, lines that are dropped.
std::string mixedBody()
{
    // The line ends are mixed: LF, CR LF and a lone CR. Two lines are dropped, one without a link
    // and one with port 99999, so the numbers in the later tags show whether dropped lines were
    // counted.
    return "vless://id-1@example.com:443?security=reality&sni=www.site.com&pbk=K&sid=ab&fp=chrome#%F0%9F%87%A9%F0%9F%87%AA%20Berlin\n"
           "not a link\n"
           "trojan://secret@t.example.org:8443?type=ws&path=%2Fp&host=h.example#quote%22back%5Cslash\r\n"
           + vmess(R"({"v":"2","ps":"vm","add":"example.com","port":"443","id":"u","net":"grpc","path":"svc","tls":"tls"})") + "\r"
           "ss://" + QByteArray("aes-128-gcm:pw").toBase64().toStdString() + "@203.0.113.7:8388#ss\n"
           "hy2://p@h.example:443?obfs=salamander&obfs-password=o&sni=s#tab%09name\n"
           "vless://bad@example.com:99999#dropped\n"
           "hysteria2://p@example.com:443#same-server\n";
}

} // namespace

class TestServerList : public QObject {
    Q_OBJECT
private slots:
    void bodyGivesTheParsersText_data();
    void bodyGivesTheParsersText();
    void recordsGiveTheSameText_data();
    void recordsGiveTheSameText();
};

void TestServerList::bodyGivesTheParsersText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("mixed") << QByteArray::fromStdString(mixedBody());
    QTest::newRow("Base64") << QByteArray::fromStdString(mixedBody()).toBase64();
    QTest::newRow("no links") << QByteArray("hello\nworld");
    QTest::newRow("empty") << QByteArray();
}

// The list read from a body holds the text toCompactJson gives of parseBody's records (the
// cache's stored form), and its places are each record's tag and server.
void TestServerList::bodyGivesTheParsersText()
{
    QFETCH(QByteArray, body);
    // The view only borrows the bytes of body, which must stay unchanged while both readers use
    // it.
    const std::string_view view(body.constData(), size_t(body.size()));
    const std::vector<Outbound> records = SubParser::parseBody(view);
    const ServerList list = ServerList::fromBody(view);
    QCOMPARE(text(list.arrayText()), text(toCompactJson(records)));
    QCOMPARE(list.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        QCOMPARE(text(list.tag(i)), encoded(valueOf(records[i], "tag")));
        QCOMPARE(text(list.server(i)), encoded(valueOf(records[i], "server")));
    }
    // The way back is checked too: a list made from the parsed records has the same text, and
    // records() returns equal records.
    QCOMPARE(text(ServerList(records).arrayText()), text(list.arrayText()));
    QVERIFY(list.records() == records);
}

void TestServerList::recordsGiveTheSameText_data()
{
    QTest::addColumn<QByteArray>("records"); // a JSON array, as a cache may hold it
    QTest::newRow("empty") << QByteArray("[]");
    // The first record has tag and server only inside tls, so its own must read as null and not as
    // "inner". Elements that are no objects give null for both.
    QTest::newRow("missing, nested and odd values")
        << QByteArray(R"([{"type":"x","tls":{"tag":"inner","server":"inner"}},{"server":1.5,"tag":null},)"
                      R"({"tag":{"a":[1,"x"]},"server":"s\"\\\u0001é"},[],"text",7,null,{}])");
}

void TestServerList::recordsGiveTheSameText()
{
    QFETCH(QByteArray, records);
    const std::vector<Outbound> input = Json::parse(records.toStdString()).get<std::vector<Outbound>>();
    const ServerList list(input);
    QCOMPARE(text(list.arrayText()), text(toCompactJson(input)));
    // recordsText() is the array without its brackets: the first and last characters are cut off,
    // which leaves nothing of "[]".
    QCOMPARE(text(list.recordsText()), text(toCompactJson(input)).mid(1).chopped(1));
    QCOMPARE(list.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        QCOMPARE(text(list.tag(i)), encoded(valueOf(input[i], "tag")));
        QCOMPARE(text(list.server(i)), encoded(valueOf(input[i], "server")));
    }
}

QTEST_GUILESS_MAIN(TestServerList)
#include "test_server_list.moc"

/*
 * Builds proxy configurations from parsed records and checks them as compact JSON text, so key
 * order and escaping count as well as values. Share links or JSON arrays become records,
 * ConfigBuilder::build wraps these in a document, and toCompactJson turns the result into the
 * bytes compared. The builder tests therefore lean on the writer too, which the later tests check
 * on its own against fixed bytes and against the JSON library's dump(). Broken UTF-8 must make the
 * writer throw.
 */
#include "config_builder.h"
#include "json_text.h"
#include "sub_parser.h"

#include <QTest>

using namespace velto;

namespace {

using Json = nlohmann::ordered_json;

QByteArray text(const Json &value) { return QByteArray::fromStdString(toCompactJson(value)); }

std::vector<Outbound> records(const char *body) { return SubParser::parseBody(body); }

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once for each
// row it added.
class TestConfigBuilder : public QObject {
    Q_OBJECT
private slots:
    void wholeDocument();
    void lists_data();
    void lists();
    void compactText_data();
    void compactText();
    void compactTextMatchesTheLibrary();
    void compactTextRefusesBrokenUtf8();
};

void TestConfigBuilder::wholeDocument()
{
    // The tags expected below join a record's position to the link's fragment: "#a" in first place
    // gives "0-a", "#b" gives "1-b".
    const auto list = records("vless://u@v.example:443?security=tls#a\nhy2://p@h.example#b");
    QCOMPARE(text(ConfigBuilder::build(list)),
             QByteArray(R"({"log":{"level":"warn"},)"
                        R"("dns":{"servers":[{"tag":"remote","address":"https://1.1.1.1/dns-query","detour":"proxy"},)"
                        R"({"tag":"local","address":"local","detour":"direct"}],"final":"remote",)"
                        R"("rules":[{"domain":["v.example","h.example"],"server":"local"}]},)"
                        R"("inbounds":[{"type":"mixed","tag":"in","listen":"127.0.0.1","listen_port":2080}],)"
                        R"("outbounds":[{"type":"urltest","tag":"proxy","outbounds":["0-a","1-b"],)"
                        R"("url":"https://www.gstatic.com/generate_204","interval":"3m","tolerance":50},)")
                 + text(list[0]) + ',' + text(list[1]) +
                 QByteArray(R"(,{"type":"direct","tag":"direct"}],)"
                            R"("route":{"rules":[{"protocol":"dns","action":"hijack-dns"},{"ip_is_private":true,"outbound":"direct"}],)"
                            R"("auto_detect_interface":true,"final":"proxy"}})"));
    // moving the records in gives the same document
    auto moved = list;
    // Only the copy is moved from, so list is still intact for the build on the right.
    QCOMPARE(text(ConfigBuilder::build(std::move(moved))), text(ConfigBuilder::build(list)));
}

void TestConfigBuilder::lists_data()
{
    QTest::addColumn<QByteArray>("records"); // a JSON array of records
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<QByteArray>("domains");
    // Records 0 and 2 share s1, so three members yield two domains; a plain IP address is listed
    // like a name.
    QTest::newRow("repeated server kept once, first place")
        << QByteArray(R"([{"tag":"0-a","server":"s1"},{"tag":"1-b","server":"1.2.3.4"},{"tag":"2-c","server":"s1"}])")
        << QByteArray(R"(["0-a","1-b","2-c"])") << QByteArray(R"(["s1","1.2.3.4"])");
    QTest::newRow("single") << QByteArray(R"([{"tag":"0-a","server":"s"}])") << QByteArray(R"(["0-a"])")
                            << QByteArray(R"(["s"])");
    QTest::newRow("empty") << QByteArray("[]") << QByteArray("[]") << QByteArray("[]");
    // The first two records have no server, yet the domains hold a single null; members are not
    // merged, so both records without a tag leave one.
    QTest::newRow("missing tag and server give null, once")
        << QByteArray(R"([{"type":"x"},{"tag":"t"},{"server":"s"}])") << QByteArray(R"([null,"t",null])")
        << QByteArray(R"([null,"s"])");
}

void TestConfigBuilder::lists()
{
    // This local hides the records() helper: the rows hold JSON records, not share links.
    QFETCH(QByteArray, records);
    QFETCH(QByteArray, members);
    QFETCH(QByteArray, domains);
    const Json input = Json::parse(records.toStdString());
    const Json document = ConfigBuilder::build(input.get<std::vector<Outbound>>());
    QCOMPARE(text(document["outbounds"][0]["outbounds"]), members);
    QCOMPARE(text(document["dns"]["rules"][0]["domain"]), domains);
    // The urltest group comes first and the direct outbound last, so record i sits at i + 1, and
    // an empty input still gives two outbounds.
    QCOMPARE(document["outbounds"].size(), input.size() + 2);
    for (std::size_t i = 0; i < input.size(); ++i)
        QCOMPARE(text(document["outbounds"][i + 1]), text(input[i]));
}

void TestConfigBuilder::compactText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("key order kept")
        << QByteArray(R"({ "z": 1, "a": [true, null, 1.5], "m": {} })") << QByteArray(R"({"z":1,"a":[true,null,1.5],"m":{}})");
    QTest::newRow("raw utf-8, escapes")
        << QByteArray(R"({"n":"\u0633\ud83c\udde9 \"q\" \\ / \u0001\t\n\u007f"})")
        << QByteArray("{\"n\":\"\xD8\xB3\xF0\x9F\x87\xA9 \\\"q\\\" \\\\ / \\u0001\\t\\n\x7F\"}");
}

void TestConfigBuilder::compactText()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    QCOMPARE(text(Json::parse(json.toStdString())), expected);
}

void TestConfigBuilder::compactTextMatchesTheLibrary()
{
    // every ASCII character, raw UTF-8, and each kind of value, against the library's own writer
    std::string all;
    // Starts at zero on purpose: std::string keeps an embedded NUL, and the writer has to escape
    // it.
    for (int c = 0; c < 0x80; ++c)
        all += char(c);
    Json value = Json::parse(R"({"b":[1,-2,18446744073709551615,1.5,-0.0,1e300,true,false,null,{},[]],"a":{"x":{"y":"\u0633"}}})");
    value["text"] = all + "\xF0\x9F\x87\xA9\xE2\x80\xA8";
    // letters of each length between escapes and at both ends
    value["letters"] = "\xC3\xA9\"\xD8\xB3\n\xE2\x80\xA8\\\xF0\x9F\x87\xA9\x01\xF4\x8F\xBF\xBF";
    // Keys need the same escaping as values.
    value[all] = all;
    QCOMPARE(text(value), QByteArray::fromStdString(value.dump()));

    // each character that needs care, and its printable neighbours, at every place of a run of
    // plain ones (runs are scanned several bytes at a time)
    for (const char *character : {"\"", "\\", "\x1F", "\x01", "\x7F", "!", "#", "[", "]", " ", "\xC3\xA9", "\xF0\x9F\x87\xA9"}) {
        // The character moves from first place to last among 19 plain letters: at 7 gives seven
        // a's, the character, then twelve b's.
        for (int at = 0; at < 20; ++at) {
            // Parentheses matter here, as braces could make this an array holding one string.
            const Json run(std::string(std::size_t(at), 'a') + character + std::string(std::size_t(19 - at), 'b'));
            QCOMPARE(text(run), QByteArray::fromStdString(run.dump()));
        }
    }
}

void TestConfigBuilder::compactTextRefusesBrokenUtf8()
{
    // broken sequences alone, after escapes and after valid letters; the text written so far is
    // left as it was
    for (const char *broken : {"\xC3", "a\"\n\xC3\xA9\xC3", "\xC0\xAF", "\xED\xA0\x80x", "\xF4\x90\x80\x80",
                               "\xF0\x9F\x87", "\xE2\x82\"", "caf\xE9", "\x80"}) {
        // Constructing the Json value does not check its bytes, so the error appears only on
        // writing. ordered_json and json share this exception type.
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::type_error, toCompactJson(Json(std::string(broken))));
        std::string out = "[1,";
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::type_error, appendJsonString(out, broken));
        // Neither an opening quote nor the valid start of a string may remain, as in the second
        // case, where good text precedes the cut letter.
        QCOMPARE(out, std::string("[1,"));
    }
}

// The moc include after this line is needed because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestConfigBuilder)
#include "test_config_builder.moc"

/*
 * Checks how subscription text becomes server records. Single links go through parseLine and are
 * compared with the exact JSON of their record, key order included, or with "dropped". Whole
 * bodies go through parseBody and both forms of writeBody, driven by written() and held(), which
 * have to agree whatever the body holds. The later tests cover plain and Base64 bodies, cuts
 * between decoded pieces, the numbering of tags, texts reused from link to link, control
 * characters in connection fields, and the limit of 20,000 servers.
 */
#include "json_text.h"
#include "sub_parser.h"

#include <QTest>

using namespace velto;

namespace {

// An empty vector is encoded as "[]", the result the tests expect of a body without links.
QByteArray encode(const std::vector<Outbound> &records)
{
    return QByteArray::fromStdString(toCompactJson(nlohmann::ordered_json(records)));
}

// The text velto-sub writes for a body (SubParser::writeBody), in pieces of any size: flushed
// after every record here, so that the pieces are joined as a caller would write them out.
QByteArray written(const std::string &body, std::size_t *count = nullptr)
{
    std::string text = "[";
    std::string out;
    // The last argument, 1, is the size from which a piece is handed out. The callback takes over
    // each piece and empties it; what is still in out after the call is added below.
    const std::size_t records = SubParser::writeBody(
        body, out, [&text](std::string &piece) { text += piece; piece.clear(); }, 1);
    text += out;
    text += ']';
    if (count)
        *count = records;
    return QByteArray::fromStdString(text);
}

// The text writeBody keeps whole with each record's places (what a connect's list is read with),
// which reads a Base64 body once and takes back what a broken one gave; its places must be one a
// record, each inside the text.
QByteArray held(const std::string &body, std::size_t *count = nullptr)
{
    // The opening bracket is there before the call, so writeBody must append to what out already
    // holds, count its places from the start of out, and leave the bracket alone when it takes
    // back the records of a broken body.
    std::string out = "[";
    std::vector<SubParser::RecordPlaces> places;
    const std::size_t records = SubParser::writeBody(body, out, places);
    out += ']';
    // Helpers cannot end the calling test, so a fault is returned as text: the caller's comparison
    // then fails and prints the reason.
    if (places.size() != records)
        return "places: " + QByteArray::number(qsizetype(places.size())) + " for " + QByteArray::number(qsizetype(records));
    for (const SubParser::RecordPlaces &place : places) {
        // A tag's place must not be empty, must begin at the opening quote of its JSON text, and
        // must end no later than the array's closing bracket.
        if (place.tagBegin >= place.tagEnd || place.tagEnd >= out.size() || out[place.tagBegin] != '"')
            return "a tag out of place";
    }
    if (count)
        *count = records;
    return QByteArray::fromStdString(out);
}

// parseLine leaves the name unnumbered: "#n" gives the tag "n" here, but "0-n" when the same link
// is read as a body. "dropped" is not JSON, so no record can be mistaken for it.
QByteArray lineResult(const QByteArray &line)
{
    const auto record = SubParser::parseLine(line.toStdString());
    return record ? QByteArray::fromStdString(toCompactJson(*record)) : QByteArray("dropped");
}

QByteArray vmessLink(const QByteArray &json, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return "vmess://" + json.toBase64(options);
}

// Everything up to the '#' is inside the Base64, the '@' and the port included; the tail with the
// name stays outside it.
QByteArray ssOld(const QByteArray &inner, const QByteArray &tail)
{
    return "ss://" + inner.toBase64() + tail;
}

// The middle line is dropped without using a number, so the trojan link is numbered 1, and having
// no name it is tagged "1-trojan". If this text is changed, its Base64 must still contain '+' or
// '/' and end in '=', or the checks in body_data() fail.
const char *kTwoLinks = "vless://id-1@example.com:443?security=tls#%F0%9F%87%A9%F0%9F%87%AA%20Berlin\r\n"
                        "not a link >?\r\n"
                        "trojan://secret@t.example.org:8443\r\n";
const char *kTwoRecords =
    R"([{"type":"vless","tag":"0-🇩🇪 Berlin","server":"example.com","server_port":443,"uuid":"id-1",)"
    R"("tls":{"enabled":true,"server_name":"example.com","utls":{"enabled":true,"fingerprint":"chrome"}}},)"
    R"({"type":"trojan","tag":"1-trojan","server":"t.example.org","server_port":8443,"password":"secret",)"
    R"("tls":{"enabled":true,"server_name":"t.example.org","utls":{"enabled":true,"fingerprint":"chrome"}}}])";

} // namespace

class TestSubParser : public QObject {
    Q_OBJECT
private slots:
    void vlessTrojan_data();
    void vlessTrojan() { check(); }
    void vmess_data();
    void vmess() { check(); }
    void shadowsocks_data();
    void shadowsocks() { check(); }
    void hysteria2_data();
    void hysteria2() { check(); }
    void body_data();
    void body();
    void largeBase64BodyReadsAsItsText_data();
    void largeBase64BodyReadsAsItsText();
    void bodyToLinesSplitsAndTrims();
    void numberingSkipsDroppedLines();
    void linksReadInOneBodyAsAlone();
    void controlCharactersDropTheRecord_data();
    void controlCharactersDropTheRecord();
    void controlCharacterAtEveryPlaceOfALongField();
    void listKeepsTheFirst20000Servers();

private:
    void addColumns()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
    }
    // The test body shared by all four kinds of link. The expected record has no number in its
    // tag, so it is compared with parseLine's result only, while the two body readers, which do
    // number, are compared with each other.
    void check()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QCOMPARE(lineResult(line), expected);
        // one reading of the links, two sinks: velto-sub's text is the app's records, encoded
        QCOMPARE(written(line.toStdString()), encode(SubParser::parseBody(line.toStdString())));
    }
};

void TestSubParser::vlessTrojan_data()
{
    addColumns();
    QTest::newRow("vless reality ws flow, raw emoji name")
        << QByteArray("vless://11111111-2222@example.com:443?encryption=none&security=reality&sni=www.site.com"
                      "&fp=firefox&pbk=PUBKEY&sid=ab12&type=ws&path=%2Fws%3Fed%3D2048&host=cdn.site.com"
                      "&flow=xtls-rprx-vision#🇳🇱 Amsterdam 01")
        << QByteArray(R"({"type":"vless","tag":"🇳🇱 Amsterdam 01","server":"example.com","server_port":443,)"
                      R"("uuid":"11111111-2222","flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":"www.site.com",)"
                      R"("utls":{"enabled":true,"fingerprint":"firefox"},"reality":{"enabled":true,"public_key":"PUBKEY","short_id":"ab12"}},)"
                      R"("transport":{"type":"ws","path":"/ws?ed=2048","headers":{"Host":"cdn.site.com"}}})");
    // A missing port does not drop a VLESS link but is written as 0; hysteria2 links get 443
    // instead. Without a security parameter VLESS has no tls part, while trojan has one unless
    // security=none is given.
    QTest::newRow("vless without port or security: port 0, no tls")
        << QByteArray("vless://u@h.example#n")
        << QByteArray(R"({"type":"vless","tag":"n","server":"h.example","server_port":0,"uuid":"u"})");
    QTest::newRow("colon without digits is no port, empty flow left out")
        << QByteArray("vless://u@h.example:?flow=#n")
        << QByteArray(R"({"type":"vless","tag":"n","server":"h.example","server_port":0,"uuid":"u"})");
    // The user part is percent-decoded, so p%40ss becomes "p@ss". An empty name after '#' is
    // treated like a missing one and replaced by the type.
    QTest::newRow("trojan default tls, empty name gives type")
        << QByteArray("trojan://p%40ss@t.example:443#")
        << QByteArray(R"({"type":"trojan","tag":"trojan","server":"t.example","server_port":443,"password":"p@ss",)"
                      R"("tls":{"enabled":true,"server_name":"t.example","utls":{"enabled":true,"fingerprint":"chrome"}}})");
    QTest::newRow("trojan security none: no tls")
        << QByteArray("trojan://p@t.example:443?security=none")
        << QByteArray(R"({"type":"trojan","tag":"trojan","server":"t.example","server_port":443,"password":"p"})");
    QTest::newRow("unknown security and capital TLS: no tls")
        << QByteArray("vless://u@h:1?security=TLS&type=tcp")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u"})");
    // A parameter that is present but empty counts as given. The server name is looked for in sni,
    // then host, then the link's own server, and the empty sni ends that search; fp= likewise
    // gives an empty fingerprint and not "chrome".
    QTest::newRow("empty sni wins over host")
        << QByteArray("vless://u@h:1?security=tls&sni=&host=x.example&fp=")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","tls":{"enabled":true,)"
                      R"("server_name":"","utls":{"enabled":true,"fingerprint":""}}})");
    QTest::newRow("host parameter when sni absent; alpn list; allowInsecure 1")
        << QByteArray("vless://u@h:1?security=tls&host=x.example&alpn=h2,http%2F1.1&allowInsecure=1")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","tls":{"enabled":true,)"
                      R"("server_name":"x.example","utls":{"enabled":true,"fingerprint":"chrome"},"insecure":true,)"
                      R"("alpn":["h2","http/1.1"]}})");
    // Only the value 1 sets insecure; "true" leaves the key out. An empty alpn is still split at
    // commas, which gives a list of one empty text, not an empty list.
    QTest::newRow("allowInsecure other than 1; empty alpn")
        << QByteArray("trojan://p@h:1?allowInsecure=true&alpn=")
        << QByteArray(R"({"type":"trojan","tag":"trojan","server":"h","server_port":1,"password":"p","tls":{"enabled":true,)"
                      R"("server_name":"h","utls":{"enabled":true,"fingerprint":"chrome"},"alpn":[""]}})");
    QTest::newRow("insecure 1; reality without sid")
        << QByteArray("vless://u@h:1?security=reality&insecure=1&pbk=K")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","tls":{"enabled":true,)"
                      R"("server_name":"h","utls":{"enabled":true,"fingerprint":"chrome"},"insecure":true,)"
                      R"("reality":{"enabled":true,"public_key":"K","short_id":""}}})");
    // An empty host adds no headers to a ws transport, whereas httpupgrade writes its host even
    // when it is empty.
    QTest::newRow("ws without path, empty host")
        << QByteArray("vless://u@h:1?type=ws&host=")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","transport":{"type":"ws","path":"/"}})");
    QTest::newRow("grpc service name")
        << QByteArray("vless://u@h:1?type=grpc&serviceName=svc")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","transport":{"type":"grpc","service_name":"svc"}})");
    QTest::newRow("grpc without service name")
        << QByteArray("vless://u@h:1?type=grpc")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","transport":{"type":"grpc","service_name":""}})");
    QTest::newRow("httpupgrade defaults")
        << QByteArray("vless://u@h:1?type=httpupgrade")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","transport":{"type":"httpupgrade","path":"/","host":""}})");
    // A plus must become a space before the percent escapes are decoded, or an encoded plus would
    // turn into a space too: "/x+y%2Bz" first becomes "/x y%2Bz" and then "/x y+z".
    QTest::newRow("plus is space in query, encoded plus stays, last repeat wins")
        << QByteArray("vless://u@h:1?type=ws&path=/a+b%2Bc&path=/x+y%2Bz")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","transport":{"type":"ws","path":"/x y+z"}})");
    QTest::newRow("parameter names match whole and by case: SNI, snis, sn, fp2, Fp, Type are others")
        << QByteArray("vless://u@h:1?security=tls&SNI=a&snis=b&sn=c&fp2=x&Fp=y&Type=ws&pbk=K")
        << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","tls":{"enabled":true,)"
                      R"("server_name":"h","utls":{"enabled":true,"fingerprint":"chrome"}}})");
    {
        // more parameters than QueryParameters keeps inline: names repeated and first seen after them
        QByteArray many;
        // These 26 names come after sni and type. Both of those are then repeated, and security
        // and path appear for the first time, so updating an early entry and adding a late one are
        // both tested. The repeated type turns grpc into ws, and nothing of grpc remains in the
        // record.
        for (int i = 0; i < 26; ++i)
            many += "&p" + QByteArray::number(i) + "=v";
        QTest::newRow("names after 26 other parameters: the last repeat wins, new ones count")
            << "vless://u@h:1?sni=first&type=grpc" + many + "&sni=last&security=tls&type=ws&path=/p"
            << QByteArray(R"({"type":"vless","tag":"vless","server":"h","server_port":1,"uuid":"u","tls":{"enabled":true,)"
                          R"("server_name":"last","utls":{"enabled":true,"fingerprint":"chrome"}},)"
                          R"("transport":{"type":"ws","path":"/p"}})");
    }
    // The name after '#' follows other rules than the query: its plus is kept. The brackets of an
    // IPv6 host are removed here, while Shadowsocks links keep them.
    QTest::newRow("plus stays plus in name; raw space; IPv6 host without brackets")
        << QByteArray("trojan://p@[2001:db8::1]:443?security=tls#a+b c")
        << QByteArray(R"({"type":"trojan","tag":"a+b c","server":"2001:db8::1","server_port":443,"password":"p",)"
                      R"("tls":{"enabled":true,"server_name":"2001:db8::1","utls":{"enabled":true,"fingerprint":"chrome"}}})");
    QTest::newRow("capital prefix") << QByteArray("VLESS://u@h:1") << QByteArray("dropped");
    QTest::newRow("port not a number") << QByteArray("vless://u@h:44x3") << QByteArray("dropped");
    QTest::newRow("port above 65535") << QByteArray("vless://u@h:65536") << QByteArray("dropped");
    QTest::newRow("host with a space") << QByteArray("vless://u@ex ample.com:1") << QByteArray("dropped");
    QTest::newRow("empty host") << QByteArray("trojan://p@:443") << QByteArray("dropped");
    QTest::newRow("unclosed IPv6") << QByteArray("trojan://p@[::1:443") << QByteArray("dropped");
    QTest::newRow("name: percent without hex") << QByteArray("vless://u@h:1#100%") << QByteArray("dropped");
    // %FF is a well-formed escape, but the byte it stands for cannot occur in UTF-8, so the
    // decoded name has to be checked as well as the escapes. The last row has the same kind of
    // fault in raw bytes: 0xC3 needs a following byte from 0x80 to 0xBF, and 0x28 is not one.
    QTest::newRow("name: not UTF-8 once decoded") << QByteArray("vless://u@h:1#%FF") << QByteArray("dropped");
    QTest::newRow("user: bad escape") << QByteArray("trojan://p%zz@h:1") << QByteArray("dropped");
    QTest::newRow("query: bad escape") << QByteArray("vless://u@h:1?x=%G1") << QByteArray("dropped");
    QTest::newRow("raw bytes not UTF-8") << QByteArray("vless://u@h:1#\xC3\x28") << QByteArray("dropped");
}

void TestSubParser::vmess_data()
{
    addColumns();
    // Each payload twice: as it is (flat, read in place) and with an unknown key holding a list
    // first, which only the library's reader takes: both readings must give the same record.
    const auto both = [](const char *name, const QByteArray &json, const QByteArray &expected) {
        QTest::newRow(name) << vmessLink(json) << expected;
        // The extra key goes in right after the first brace: {"add":"a"} becomes
        // {"x":[0],"add":"a"}. The payload must therefore be an object with at least one key, or
        // the added comma would make it invalid.
        QTest::newRow(QByteArray(name).append(", read by the library").constData())
            << vmessLink("{\"x\":[0]," + json.mid(json.indexOf('{') + 1)) << expected;
    };
    const QByteArray full =
        R"({"v":"2","ps":"🇩🇪 DE","add":"v.example","port":"443","id":"uid","aid":"0","net":"ws","path":"/p","host":"cdn.example","tls":"tls","sni":"sni.example"})";
    const QByteArray fullRecord =
        R"({"type":"vmess","tag":"🇩🇪 DE","server":"v.example","server_port":443,"uuid":"uid","alter_id":0,"security":"auto",)"
        R"("tls":{"enabled":true,"server_name":"sni.example"},"transport":{"type":"ws","path":"/p","headers":{"Host":"cdn.example"}}})";
    both("ws with tls and sni", full, fullRecord);
    QTest::newRow("url-safe unpadded payload")
        << vmessLink(full, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) << fullRecord;
    QTest::newRow("name after the payload is ignored") << vmessLink(full) + "#%F0%9F%87%A9%F0%9F%87%AA other" << fullRecord;
    // An empty sni or host is a value, so the server name stays empty and does not fall back to
    // add. In the next row sni is null, which counts as missing, and add is used.
    both("empty sni, empty host: empty server name", R"({"add":"a.example","port":1,"id":"u","tls":"tls","sni":"","host":""})",
         R"({"type":"vmess","tag":"vmess","server":"a.example","server_port":1,"uuid":"u","alter_id":0,"security":"auto",)"
         R"("tls":{"enabled":true,"server_name":""}})");
    both("no host key: server name from add; numeric aid; numeric ps",
         R"({"ps":5,"add":"a.example","port":2,"id":"u","aid":"64","tls":"tls","sni":null})",
         R"({"type":"vmess","tag":"5","server":"a.example","server_port":2,"uuid":"u","alter_id":64,"security":"auto",)"
         R"("tls":{"enabled":true,"server_name":"a.example"}})");
    // The sni is not turned into text: the number 7 stays a number in server_name, although a
    // numeric ps, as in the row before, becomes the text "5" in the tag.
    both("sni copied as its JSON value", R"({"add":"a","port":2,"id":"u","tls":"tls","sni":7})",
         R"({"type":"vmess","tag":"vmess","server":"a","server_port":2,"uuid":"u","alter_id":0,"security":"auto",)"
         R"("tls":{"enabled":true,"server_name":7}})");
    // Fields written as texts take the JSON word itself: false, null and true become "false",
    // "null" and "true". The server name copies the value of add instead and so is a real null,
    // not the text "null".
    both("words as values; null add as the server name", R"({"ps":false,"add":null,"port":3,"id":true,"aid":12,"tls":"tls"})",
         R"({"type":"vmess","tag":"false","server":"null","server_port":3,"uuid":"true","alter_id":12,"security":"auto",)"
         R"("tls":{"enabled":true,"server_name":null}})");
    // For repeated keys the last value counts even when its type differs: port is the text "1"
    // first and then the number 4, so 4 is used.
    both("sni true; repeated keys take their last value",
         R"({"add":"a","port":"1","id":"u","port":4,"tls":"x","tls":"tls","sni":true})",
         R"({"type":"vmess","tag":"vmess","server":"a","server_port":4,"uuid":"u","alter_id":0,"security":"auto",)"
         R"("tls":{"enabled":true,"server_name":true}})");
    both("white space around", " {\n \"add\" : \"a\" ,\t\"port\":1, \"id\":\"u\"\r\n}\n",
         R"({"type":"vmess","tag":"vmess","server":"a","server_port":1,"uuid":"u","alter_id":0,"security":"auto"})");
    // An aid that is no number becomes 0 and does not drop the link, as a bad port would. An empty
    // ps stays an empty tag; only a missing one is replaced by "vmess".
    both("empty ps, bad aid, grpc, missing add, tls other than tls",
         R"({"ps":"","port":"8080","id":"u","aid":"x","net":"grpc","tls":"none"})",
         R"({"type":"vmess","tag":"","server":"null","server_port":8080,"uuid":"u","alter_id":0,"security":"auto",)"
         R"("transport":{"type":"grpc","service_name":""}})");
    both("ws without path; tcp default gives no transport", R"({"add":"a","port":1,"id":"u","net":"ws","host":null})",
         R"({"type":"vmess","tag":"vmess","server":"a","server_port":1,"uuid":"u","alter_id":0,"security":"auto",)"
         R"("transport":{"type":"ws","path":"/"}})");
    both("missing port", R"({"add":"a","id":"u"})", "dropped");
    both("port not an integer", R"({"add":"a","port":"44a","id":"u"})", "dropped");
    both("port too large", R"({"add":"a","port":65536,"id":"u"})", "dropped");
    // A numeric port must be a JSON integer. 443.0 is refused as well, though its value is whole.
    QTest::newRow("port as a fraction") << vmessLink(R"({"add":"a","port":443.5,"id":"u"})") << QByteArray("dropped");
    QTest::newRow("port as a whole fraction") << vmessLink(R"({"add":"a","port":443.0,"id":"u"})") << QByteArray("dropped");
    QTest::newRow("negative port") << vmessLink(R"({"add":"a","port":-1,"id":"u"})") << QByteArray("dropped");
    QTest::newRow("escaped texts") << vmessLink(R"({"add":"\u0061","port":"\u0031","id":"u\/v","aid":1})")
                                   << QByteArray(R"({"type":"vmess","tag":"vmess","server":"a","server_port":1,"uuid":"u/v","alter_id":1,"security":"auto"})");
    QTest::newRow("payload is an array") << vmessLink(R"([{"add":"a","port":1}])") << QByteArray("dropped");
    QTest::newRow("payload is not JSON") << vmessLink("{add:a}") << QByteArray("dropped");
    QTest::newRow("payload with a trailing comma") << vmessLink(R"({"add":"a","port":1,"id":"u",})") << QByteArray("dropped");
    QTest::newRow("payload is not Base64") << QByteArray("vmess://not*base64") << QByteArray("dropped");
    // The nesting sits in a key the record does not use, yet the whole link is dropped; 5000 open
    // brackets must not exhaust the stack either.
    QTest::newRow("deeply nested payload")
        << vmessLink(R"({"add":"a","port":1,"id":"u","x":)" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}")
        << QByteArray("dropped");
}

void TestSubParser::shadowsocks_data()
{
    addColumns();
    const QByteArray record =
        R"({"type":"shadowsocks","tag":"🇺🇸 US 1","server":"198.51.100.7","server_port":8388,"method":"chacha20-ietf-poly1305","password":"pa:ss"})";
    // The decoded user part is split at its first colon only: "chacha20-ietf-poly1305:pa:ss" gives
    // that method and the password "pa:ss".
    QTest::newRow("older form, all in Base64")
        << ssOld("chacha20-ietf-poly1305:pa:ss@198.51.100.7:8388", "#%F0%9F%87%BA%F0%9F%87%B8%20US%201") << record;
    QTest::newRow("newer form, url-safe user part, slash, raw emoji name")
        << "ss://" + QByteArray("chacha20-ietf-poly1305:pa:ss").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               + "@198.51.100.7:8388/#🇺🇸 US 1"
        << record;
    QTest::newRow("plain user part, harmless query, no name")
        << QByteArray("ss://aes-128-gcm:pw@h.example:443/?outline=1")
        << QByteArray(R"({"type":"shadowsocks","tag":"ss","server":"h.example","server_port":443,"method":"aes-128-gcm","password":"pw"})");
    // Three differences from the other kinds: the server keeps its brackets, a plain password
    // keeps "%3D" as it is written, and an empty name after '#' stays empty. Only a link with no
    // '#' at all is tagged "ss".
    QTest::newRow("IPv6 keeps brackets, password not percent-decoded, empty name")
        << QByteArray("ss://aes-128-gcm:p%3D@[2001:db8::2]:8443#")
        << QByteArray(R"({"type":"shadowsocks","tag":"","server":"[2001:db8::2]","server_port":8443,"method":"aes-128-gcm","password":"p%3D"})");
    // A plugin or a ws transport drops the link, since a Shadowsocks record has no key for either.
    // Harmless parameters, such as outline above, are ignored.
    QTest::newRow("plugin") << QByteArray("ss://YWVzLTEyOC1nY206cHc@h:1/?plugin=obfs-local%3Bobfs%3Dhttp#n") << QByteArray("dropped");
    QTest::newRow("type=ws") << QByteArray("ss://aes-128-gcm:pw@h:1?type=ws#n") << QByteArray("dropped");
    QTest::newRow("name: percent without hex") << QByteArray("ss://aes-128-gcm:pw@h:1#50%") << QByteArray("dropped");
    QTest::newRow("name: not UTF-8 once decoded") << QByteArray("ss://aes-128-gcm:pw@h:1#%C3") << QByteArray("dropped");
    QTest::newRow("no port colon") << QByteArray("ss://aes-128-gcm:pw@h#n") << QByteArray("dropped");
    QTest::newRow("port not an integer") << QByteArray("ss://aes-128-gcm:pw@h:x1#n") << QByteArray("dropped");
    QTest::newRow("user part without colon after decoding") << ssOld("aes-128-gcm@h:1", "") << QByteArray("dropped");
    QTest::newRow("no @, not Base64") << QByteArray("ss://not*base64#n") << QByteArray("dropped");
}

void TestSubParser::hysteria2_data()
{
    addColumns();
    // A missing port is 443 for this kind, not 0. An obfs without a password still gets the
    // password key, with an empty text.
    QTest::newRow("hy2 prefix, defaults, obfs without password, insecure")
        << QByteArray("hy2://pass@h.example?obfs=salamander&insecure=1")
        << QByteArray(R"({"type":"hysteria2","tag":"hy2","server":"h.example","server_port":443,"password":"pass",)"
                      R"("obfs":{"type":"salamander","password":""},"tls":{"enabled":true,"server_name":"h.example","insecure":true}})");
    // Only insecure=1 counts here, and allowInsecure=1 changes nothing; VLESS and trojan links
    // accept either name.
    QTest::newRow("hysteria2 prefix, port, sni, obfs password, allowInsecure ignored")
        << QByteArray("hysteria2://p%2Fw@h.example:9443/?sni=s.example&obfs=salamander&obfs-password=o&allowInsecure=1#🇫🇮 FI")
        << QByteArray(R"({"type":"hysteria2","tag":"🇫🇮 FI","server":"h.example","server_port":9443,"password":"p/w",)"
                      R"("obfs":{"type":"salamander","password":"o"},"tls":{"enabled":true,"server_name":"s.example"}})");
    QTest::newRow("insecure other than 1, empty sni")
        << QByteArray("hy2://p@h:1?insecure=true&sni=")
        << QByteArray(R"({"type":"hysteria2","tag":"hy2","server":"h","server_port":1,"password":"p","tls":{"enabled":true,"server_name":""}})");
    QTest::newRow("bad port") << QByteArray("hy2://p@h:port") << QByteArray("dropped");
    QTest::newRow("capital prefix") << QByteArray("HY2://p@h:1") << QByteArray("dropped");
}

void TestSubParser::body_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray plain(kTwoLinks);
    const QByteArray two(kTwoRecords);
    const QByteArray standard = plain.toBase64();
    // the variants below only differ from each other when these hold
    QVERIFY(standard.contains('+') || standard.contains('/'));
    QVERIFY(standard.endsWith('='));

    QTest::newRow("empty") << QByteArray() << QByteArray("[]");
    // Besides the ASCII characters, the ideographic space U+3000 (E3 80 80) and the byte order
    // mark (EF BB BF) count as white space at the ends of a body.
    QTest::newRow("white space only") << QByteArray(" \t\r\n\xE3\x80\x80\xEF\xBB\xBF") << QByteArray("[]");
    QTest::newRow("plain CR LF") << plain << two;
    QTest::newRow("plain with trailing empty line, BOM, LF and CR") << "\xEF\xBB\xBF" + plain + "\r\n  \n" << two;
    QTest::newRow("plain LF only") << QByteArray(plain).replace("\r\n", "\n") << two;
    QTest::newRow("plain CR only") << QByteArray(plain).replace("\r\n", "\r") << two;
    QTest::newRow("base64 standard") << standard << two;
    QTest::newRow("base64 without padding") << plain.toBase64(QByteArray::OmitTrailingEquals) << two;
    QTest::newRow("base64 url-safe") << plain.toBase64(QByteArray::Base64UrlEncoding) << two;
    QTest::newRow("base64 with surrounding white space") << "\xEF\xBB\xBF\n" + standard + "\r\n" << two;
    // White space is taken off the ends of a Base64 body but not out of its middle: one line break
    // after 40 characters makes it invalid, and the result is no links rather than the links
    // before the break.
    QTest::newRow("base64 over several lines") << standard.left(40) + "\n" + standard.mid(40) << QByteArray("[]");
    // The decoded text must be UTF-8 as a whole. The two bad bytes at its start cost the entire
    // body, not just the link they stand before.
    QTest::newRow("base64 of non UTF-8") << QByteArray("\xFF\xFEvless://u@h:1").toBase64() << QByteArray("[]");
    QTest::newRow("text without links") << QByteArray("hello world") << QByteArray("[]");
}

void TestSubParser::body()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(encode(SubParser::parseBody(body.toStdString())), expected);
    QCOMPARE(written(body.toStdString()), expected);
}

// A Base64 body is decoded piece by piece (SubParser::kBase64Piece bytes at a time): lines and
// line ends cut between pieces, and faults far behind the first piece, give what the whole text
// gives.
void TestSubParser::largeBase64BodyReadsAsItsText_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("utf8"); // false: the plain text has links, its Base64 none
    const qsizetype piece = qsizetype(SubParser::kBase64Piece);
    const QByteArray links = QByteArray(kTwoLinks).repeated(40);
    for (const int shift : {-2, -1, 0, 1, 2}) {
        // the filler line's end (CR LF) falls across the first cut, then just before and after it
        const QByteArray filler(piece + shift - 2, 'x');
        // A shift of 1 makes the filler one byte shorter than a piece, so CR is the last byte of
        // the first piece and LF the first byte of the second. A shift of 0 puts both before the
        // cut, and 2 puts both after it.
        QTest::addRow("CR LF around the cut, %d", shift) << filler + "\r\n" + links << true;
        QTest::addRow("LF around the cut, %d", shift) << filler + "\n" + links << true;
        QTest::addRow("CR around the cut, %d", shift) << filler + "\r" + QByteArray(links).replace("\r\n", "\r") << true;
    }
    // The name alone is longer than two pieces, so the unfinished line has to be carried over more
    // than one cut before its end is found.
    QTest::newRow("a link longer than two pieces")
        << links + "trojan://p@t.example:1#" + QByteArray(2 * piece + 7, 'n') + "\r\n" + links << true;
    QTest::newRow("the body one link longer than a piece")
        << "trojan://p@t.example:1#" + QByteArray(piece + 5, 'n') << true;
    // The 2000 repeats make the body long enough for the index below. If kBase64Piece grows, the
    // text must stay longer than 3 * kBase64Piece + 11 bytes, or the write falls outside it.
    QByteArray broken = QByteArray(kTwoLinks).repeated(2000);
    broken[3 * piece + 11] = '\xFF';
    QTest::newRow("broken UTF-8 after three pieces: no links") << broken << false;
}

void TestSubParser::largeBase64BodyReadsAsItsText()
{
    QFETCH(QByteArray, plain);
    QFETCH(bool, utf8);
    // As plain text the broken row still has links, because a bad byte drops only its own line; in
    // Base64 the same byte drops everything. The check that follows makes sure that an expected
    // "[]" comes from that rule and not from a row without links.
    const QByteArray records = encode(SubParser::parseBody(plain.toStdString()));
    QVERIFY(records != "[]");
    const QByteArray expected = utf8 ? records : QByteArray("[]");
    for (const QByteArray::Base64Options options :
         {QByteArray::Base64Options(QByteArray::Base64Encoding), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals}) {
        const std::string body = plain.toBase64(options).toStdString();
        QCOMPARE(encode(SubParser::parseBody(body)), expected);
        QCOMPARE(written(body), expected);
        QCOMPARE(held(body), expected);
    }
    // a character outside the alphabet after three pieces: not Base64, so no links
    std::string spoilt = plain.toBase64().toStdString();
    // '*' belongs to neither Base64 alphabet. Ninth from the end, it lies behind nearly all of the
    // links, so a reader that keeps what it found before the fault is caught.
    spoilt[spoilt.size() - 9] = '*';
    QCOMPARE(encode(SubParser::parseBody(spoilt)), QByteArray("[]"));
    // written() keeps each piece it is handed and cannot give it back. An empty array here
    // therefore means that writeBody learned of the fault before it handed out its first record.
    QCOMPARE(written(spoilt), QByteArray("[]"));
    QCOMPARE(held(spoilt), QByteArray("[]"));
}

void TestSubParser::bodyToLinesSplitsAndTrims()
{
    const auto lines = SubParser::bodyToLines("\xEF\xBB\xBF a://b \r\n\r\nno link\rc://d\xE2\x80\x80\n\t x://y\t");
    QCOMPARE(lines, (std::vector<std::string>{"a://b", "c://d", "x://y"}));
}

void TestSubParser::numberingSkipsDroppedLines()
{
    // Of five lines the bad port and the unknown ftp scheme are dropped, and the other three are
    // numbered 0, 1 and 2 without gaps. The number goes in front of the name, which keeps the two
    // servers called "same" apart, and the empty name becomes "hy2" before it is numbered.
    const std::vector<std::string> lines = {"vless://u@h:bad#first", " trojan://p@h:1#same ", "ftp://x/y",
                                            "trojan://p@h:2#same", "hy2://p@h:3#"};
    const auto records = SubParser::parseLinks(lines);
    QCOMPARE(records.size(), std::size_t(3));
    QCOMPARE(records[0]["tag"].get<std::string>(), std::string("0-same"));
    QCOMPARE(records[1]["tag"].get<std::string>(), std::string("1-same"));
    QCOMPARE(records[2]["tag"].get<std::string>(), std::string("2-hy2"));
    // the numbered tag keeps its place as the second key
    QCOMPARE(records[0].begin().key(), std::string("type"));
    QCOMPARE((++records[0].begin()).key(), std::string("tag"));
}

// The texts a link is decoded into are kept from one link of a body to the next: each link reads
// as it does alone, long escapes before short ones and after, broken links between.
void TestSubParser::linksReadInOneBodyAsAlone()
{
    const QByteArray longName = QByteArray("%F0%9F%87%A9%F0%9F%87%AA%20").repeated(6) + "Frankfurt";
    const QList<QByteArray> links = {
        "vless://u%2D" + QByteArray(40, '1') + "@v.example:443?security=tls&type=ws&path=%2F" + QByteArray(60, 'p')
            + "%3Fed%3D2048&alpn=h2%2Chttp%2F1.1#" + longName,
        "trojan://p%40@t.example:443?type=ws&path=%2Fs#%41",
        "trojan://plain@t2.example:443?sni=s.example#plain",
        vmessLink(R"({"ps":")" + QByteArray(80, 'n') + R"(","add":"m.example","port":"443","id":"i","net":"ws","path":"/)"
                  + QByteArray(50, 'w') + R"(","tls":"tls"})"),
        vmessLink(R"({"ps":"s","add":"m2.example","port":1,"id":"j"})"),
        ssOld("aes-256-gcm:" + QByteArray(50, 'k') + "@198.51.100.9:8388", "#" + longName),
        "ss://" + QByteArray("aes-128-gcm:pw").toBase64() + "@h.example:1#%42",
        "hy2://" + QByteArray(40, 'q') + "@h2.example:9443?obfs=salamander&obfs-password=%2B" + QByteArray(30, 'o') + "#" + longName,
        "hy2://p@h3.example#%43",
        "hysteria2://p@h4.example:1",
        "ss://aes-128-gcm:pw@h:1#%E2%82", // its name decodes to broken UTF-8: dropped
        "vless://u@h:1?path=%4#n",        // dropped
        "vless://u@h:1?path=%2Fa#n",
    };
    // Running the list backwards as well puts each long text after its short neighbours as well as
    // before them, so that remains of an earlier link would show in either direction.
    for (const bool reversed : {false, true}) {
        std::string body;
        std::vector<std::string> lines;
        QByteArray expected = "[";
        int number = 0;
        for (qsizetype i = 0; i < links.size(); ++i) {
            const std::string link = links[reversed ? links.size() - 1 - i : i].toStdString();
            body += link + "\n";
            lines.push_back(link);
            // The reference is put together from single readings, each with its number added by
            // hand. Assigning to an existing key leaves it where it was, so tag stays the second
            // key and the bytes can be compared.
            auto record = SubParser::parseLine(link);
            if (!record)
                continue;
            (*record)["tag"] = std::to_string(number) + "-" + (*record)["tag"].get<std::string>();
            expected += (number++ > 0 ? "," : "") + QByteArray::fromStdString(toCompactJson(*record));
        }
        expected += "]";
        // Exactly two of the links are meant to fail. Without this check, a link that wrongly
        // failed on its own as well as in the body would be missing on both sides and go
        // unnoticed.
        QCOMPARE(number, int(links.size()) - 2);
        QCOMPARE(encode(SubParser::parseBody(body)), expected);
        QCOMPARE(encode(SubParser::parseLinks(lines)), expected);
        QCOMPARE(written(body), expected);
        QCOMPARE(held(body), expected);
    }
}

// One control character in a field that reaches the core's connection settings can make the core
// refuse the whole configuration: such a record is dropped, as an out-of-range port is. Each row
// has its twin without the character, which is kept.
void TestSubParser::controlCharactersDropTheRecord_data()
{
    QTest::addColumn<QByteArray>("line");  // %1 stands for the character, written as the link writes it
    QTest::addColumn<QByteArray>("form");  // empty: a link; "raw": Base64 inside "ss://"; "json": a VMess payload
    const auto row = [](const char *name, const QByteArray &line) { QTest::newRow(name) << line << QByteArray(); };
    row("vless uuid", "vless://u%1x@h.example:1#n");
    row("trojan password", "trojan://p%1w@h.example:1#n");
    row("tls server name from sni", "vless://u@h.example:1?security=tls&sni=s%1.example#n");
    row("tls server name from host", "trojan://p@h.example:1?host=s%1.example#n");
    row("ws path", "vless://u@h.example:1?type=ws&path=/a%1#n");
    row("ws host", "vless://u@h.example:1?type=ws&host=c%1.example#n");
    row("httpupgrade host", "vless://u@h.example:1?type=httpupgrade&host=c%1.example#n");
    row("httpupgrade path", "vless://u@h.example:1?type=httpupgrade&path=/a%1#n");
    row("hysteria2 password", "hy2://p%1w@h.example:1#n");
    row("hysteria2 sni", "hy2://p@h.example:1?sni=s%1.example#n");
    row("hysteria2 obfs password", "hy2://p@h.example:1?obfs=salamander&obfs-password=o%1#n");
    QTest::newRow("shadowsocks server") << QByteArray("aes-128-gcm:pw@h%1.example:8388") << QByteArray("raw");
    QTest::newRow("shadowsocks password") << QByteArray("aes-128-gcm:p%1w@h.example:8388") << QByteArray("raw");
    QTest::newRow("vmess server") << QByteArray(R"({"add":"h%1.example","port":"1","id":"u"})") << QByteArray("json");
    QTest::newRow("vmess uuid") << QByteArray(R"({"add":"h.example","port":"1","id":"u%1"})") << QByteArray("json");
    QTest::newRow("vmess sni") << QByteArray(R"({"add":"h.example","port":"1","id":"u","tls":"tls","sni":"s%1"})")
                               << QByteArray("json");
    QTest::newRow("vmess host") << QByteArray(R"({"add":"h.example","port":"1","id":"u","net":"ws","host":"c%1"})")
                                << QByteArray("json");
    QTest::newRow("vmess path") << QByteArray(R"({"add":"h.example","port":"1","id":"u","net":"ws","path":"/p%1"})")
                                << QByteArray("json");
}

// Long connection fields are looked at 8 bytes a step: a control character is found wherever it
// sits, across the steps' borders and in the bytes after the last whole step.
void TestSubParser::controlCharacterAtEveryPlaceOfALongField()
{
    // The decoded field is 24 letters and one character: with one of a single byte, 25 bytes, or
    // three steps of 8 and one left over. At place 7 the two bytes of %C2%85 are bytes 7 and 8 and
    // so fall into different steps; at place 24 the character lies wholly behind the last step.
    for (int place = 0; place <= 24; ++place) {
        for (const char *character : {"%00", "%1F", "%7F", "%C2%85", "%C2%9F", " ", "~", "%C2%A0"}) {
            // A space, a tilde and U+00A0 must be kept. U+00A0 is C2 A0 in UTF-8 and shares its
            // first byte with the controls C2 85 and C2 9F, so only the second byte tells them
            // apart.
            const bool control = QByteArray(character) != " " && QByteArray(character) != "~"
                                 && QByteArray(character) != "%C2%A0";
            QByteArray uuid(24, 'a');
            uuid.insert(place, character);
            const QByteArray link = "vless://" + uuid + "@h.example:1#n";
            QVERIFY2((lineResult(link) == "dropped") == control, link.constData());
        }
    }
}

void TestSubParser::controlCharactersDropTheRecord()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, form);
    const auto link = [&](const QByteArray &character) {
        QByteArray text = line;
        // The character is put in before the text is wrapped, so in the "raw" and "json" forms it
        // is hidden by the Base64 and can only be found after decoding.
        text.replace("%1", character);
        if (form == "raw")
            return ssOld(text, "#n");
        if (form == "json")
            return vmessLink(text);
        return text;
    };
    // the character as it appears: percent-encoded in a link, raw in Base64, escaped in JSON
    const auto writtenAs = [&](int code) -> QByteArray {
        if (form == "json")
            return QByteArray("\\u") + QByteArray::number(code, 16).rightJustified(4, '0');
        const QByteArray utf8 = QString(QChar(code)).toUtf8();
        if (form == "raw")
            return utf8;
        QByteArray encoded;
        // The cast to uchar matters where char is signed: byte 0xC2 would otherwise be a negative
        // number and not print as two digits. Code 0x85 is C2 85 in UTF-8 and becomes "%C2%85".
        for (const char byte : utf8)
            encoded += '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0').toUpper();
        return encoded;
    };
    const auto bothSinksAgree = [](const QByteArray &text) {
        return written(text.toStdString()) == encode(SubParser::parseBody(text.toStdString()));
    };
    // The same field with a plain letter must be kept; otherwise a row whose link is wrong for
    // some other reason would pass all the checks for dropping.
    QVERIFY2(lineResult(link("x")) != "dropped", link("x").constData());
    QVERIFY(bothSinksAgree(link("x")));
    // The codes include both ends of the range 0x00 to 0x1F, then 0x7F, and two from the range
    // 0x80 to 0x9F, among them its last. The loop after this one takes the nearest codes outside:
    // 0x20, 0x7E and 0xA0.
    for (const int code : {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x7F, 0x85, 0x9F}) {
        QVERIFY2(lineResult(link(writtenAs(code))) == "dropped", qPrintable(QStringLiteral("U+%1 kept").arg(code, 4, 16, QLatin1Char('0'))));
        QVERIFY(bothSinksAgree(link(writtenAs(code))));
    }
    // Printable neighbours are not control characters.
    for (const int code : {0x20, 0x7E, 0xA0})
        QVERIFY2(lineResult(link(writtenAs(code))) != "dropped", qPrintable(QStringLiteral("U+%1 dropped").arg(code, 4, 16, QLatin1Char('0'))));
}

// A subscription is cut at 20,000 servers, above every real one seen; links beyond are not read.
void TestSubParser::listKeepsTheFirst20000Servers()
{
    std::string body;
    for (int i = 0; i < 20005; ++i) {
        if (i == 3)
            body += "vless://u@h:bad#dropped\n"; // does not use up a number
        body += "trojan://p@h" + std::to_string(i) + ".example:443#s" + std::to_string(i) + "\n";
    }
    // 20,005 good links and one bad one go in. The last tag, 19999-s19999, shows that the dropped
    // link took neither a number nor one of the 20,000 places.
    const auto records = SubParser::parseBody(body);
    QCOMPARE(records.size(), std::size_t(20000));
    QCOMPARE(records.front()["tag"].get<std::string>(), std::string("0-s0"));
    QCOMPARE(records.back()["tag"].get<std::string>(), std::string("19999-s19999"));
    std::size_t streamed = 0;
    // The form of parseBody that passes records to a callback must stop at the same limit, though
    // it has no vector whose size it could check.
    SubParser::parseBody(body, [&streamed](Outbound &&) { ++streamed; });
    QCOMPARE(streamed, std::size_t(20000));
    std::size_t count = 0;
    QCOMPARE(written(body, &count), encode(records));
    QCOMPARE(count, std::size_t(20000));
    count = 0;
    QCOMPARE(held(body, &count), encode(records));
    QCOMPARE(count, std::size_t(20000));

    // the same in Base64: the links after the last one kept are not read, yet a body broken there
    // still has no links
    std::string encoded = QByteArray::fromStdString(body).toBase64().toStdString();
    QCOMPARE(held(encoded), encode(records));
    QCOMPARE(encode(SubParser::parseBody(encoded)), encode(records));
    // The changed character is the sixth from the end, inside the five links beyond the limit. All
    // three readers must therefore check the Base64 to its end even after the last record they
    // keep.
    encoded[encoded.size() - 6] = '*';
    QCOMPARE(held(encoded), QByteArray("[]"));
    QCOMPARE(written(encoded), QByteArray("[]"));
    QCOMPARE(SubParser::parseBody(encoded).size(), std::size_t(0));

    std::vector<std::string> lines;
    // With i at most 20,000 the ports run from 1 to 20,001, all of them valid, so no line is
    // dropped for its port and only the limit can shorten the result. parseLinks has to apply it
    // to ready-made lines as well.
    for (int i = 0; i < 20001; ++i)
        lines.push_back("hy2://p@h:" + std::to_string(1 + i % 60000) + "#");
    QCOMPARE(SubParser::parseLinks(lines).size(), std::size_t(20000));
}

QTEST_GUILESS_MAIN(TestSubParser)
#include "test_sub_parser.moc"

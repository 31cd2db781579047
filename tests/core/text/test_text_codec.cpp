/*
 * Feeds tables of raw bytes through text helpers: trimming, UTF-8 validation, percent, form and
 * component decoding, base64, decimal numbers, URI splitting and query parsing. Qt Test pairs a
 * slot with the one of the same name plus _data, which fills the columns that QFETCH then reads by
 * name and type. Refused input is turned into the word "error", so one byte column can hold good
 * and bad outcomes; the UTF-8 table uses a bool instead. URI and query results are first joined
 * into one delimited string, so that a single comparison covers all their parts.
 */
#include "text_codec.h"

#include <QTest>

using namespace velto;

namespace {

// "error" stands for an empty optional in the tables below.
QByteArray shown(const std::optional<std::string> &value)
{
    // An empty text is a success and stays distinct: it becomes an empty array, not "error". A row
    // whose decoded text is the word error itself could not be told from a refusal, so no row may
    // use it.
    return value ? QByteArray::fromStdString(*value) : QByteArray("error");
}

} // namespace

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void trim_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ascii") << QByteArray(" \t\n\v\f\r a b \r\n") << QByteArray("a b");
        // The spaces mix two-byte and three-byte sequences on both sides of the x, so trimming has
        // to step over whole characters from either end.
        QTest::newRow("unicode spaces and BOM")
            << QByteArray("\xEF\xBB\xBF\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8x\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80\xC2\x85")
            << QByteArray("x");
        QTest::newRow("zero-width space is not white space") << QByteArray("\xE2\x80\x8Bx\xE2\x80\x8B") << QByteArray("\xE2\x80\x8Bx\xE2\x80\x8B");
        // The letter ends in the byte A9, which is also the last byte of E2 80 A9, a space that
        // the Unicode row trims. A trim that looked at single bytes from the end would cut the
        // letter in half.
        QTest::newRow("next to a multi-byte letter") << QByteArray("\xC3\xA9 ") << QByteArray("\xC3\xA9");
        QTest::newRow("only space") << QByteArray("\xE3\x80\x80 ") << QByteArray();
    }
    void trim()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        // The temporary std::string lives until the end of this statement, so the result is copied
        // into a string of its own within it. A view of the temporary kept in a variable would
        // dangle on the next line.
        QCOMPARE(QByteArray::fromStdString(std::string(trimText(text.toStdString()))), expected);
    }

    void utf8_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii and emoji") << QByteArray("ab\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA \xD8\xB3") << true;
        // The letter starts at index 37, which is 4 × 8 + 5, so a scan that skips ASCII in blocks
        // of eight or sixteen bytes still has to look inside the last block.
        QTest::newRow("long ascii then letter") << QByteArray(37, 'a') + "\xC3\xA9" << true;
        QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("truncated") << QByteArray(20, 'a') + "\xE2\x82" << false;
        QTest::newRow("lone continuation") << QByteArray("a\x80") << false;
        QTest::newRow("latin-1") << QByteArray("caf\xE9") << false;
    }
    void utf8()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(text.toStdString()), valid);
    }

    // One input runs through three decoders, and the columns show where they part: only form turns
    // + into a space, and only component lets raw non-ASCII bytes through. Malformed escapes and
    // results that are not UTF-8 are refused by all three.
    void percent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("strict");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("component");
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc") << QByteArray("abc") << QByteArray("abc");
        // In the form column the raw + becomes a space while %2B becomes a + that stays. Replacing
        // + after the escapes are decoded would give two spaces and no plus.
        QTest::newRow("plus") << QByteArray("a+b%2B") << QByteArray("a+b+") << QByteArray("a b+") << QByteArray("a+b+");
        QTest::newRow("utf-8 escapes") << QByteArray("%C3%a9") << QByteArray("\xC3\xA9") << QByteArray("\xC3\xA9") << QByteArray("\xC3\xA9");
        QTest::newRow("raw non-ascii") << QByteArray("\xC3\xA9+") << QByteArray("error") << QByteArray("error") << QByteArray("\xC3\xA9+");
        QTest::newRow("lone percent") << QByteArray("50%") << QByteArray("error") << QByteArray("error") << QByteArray("error");
        QTest::newRow("one hex digit") << QByteArray("%4") << QByteArray("error") << QByteArray("error") << QByteArray("error");
        QTest::newRow("not hex") << QByteArray("%zz") << QByteArray("error") << QByteArray("error") << QByteArray("error");
        QTest::newRow("decodes to non utf-8") << QByteArray("%FF") << QByteArray("error") << QByteArray("error") << QByteArray("error");
        QTest::newRow("decodes to overlong") << QByteArray("%C0%AF") << QByteArray("error") << QByteArray("error") << QByteArray("error");
    }
    void percent()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, strict);
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, component);
        const std::string input = text.toStdString();
        QCOMPARE(shown(percentDecode(input)), strict);
        QCOMPARE(shown(formDecode(input)), form);
        QCOMPARE(shown(decodeComponent(input)), component);
    }

    // Four characters carry 24 bits, or three bytes; a last group of two or three characters
    // carries one or two bytes, with 4 or 2 bits left over. Missing pads are accepted, excess ones
    // are not, and the left-over bits must be zero.
    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("full quantum") << QByteArray("YWJj") << QByteArray("abc");
        QTest::newRow("two padded") << QByteArray("YQ==") << QByteArray("a");
        QTest::newRow("one of two pads") << QByteArray("YQ=") << QByteArray("a");
        QTest::newRow("unpadded two") << QByteArray("YQ") << QByteArray("a");
        QTest::newRow("unpadded three") << QByteArray("YWI") << QByteArray("ab");
        QTest::newRow("standard alphabet") << QByteArray("w6k/Pg==") << QByteArray("\xC3\xA9?>");
        QTest::newRow("url-safe alphabet") << QByteArray("w6k_Pg") << QByteArray("\xC3\xA9?>");
        QTest::newRow("trimmed") << QByteArray("\xEF\xBB\xBF YWJj\r\n") << QByteArray("abc");
        QTest::newRow("remainder one") << QByteArray("YWJjZ") << QByteArray("error");
        QTest::newRow("remainder one with pad") << QByteArray("YWJj=") << QByteArray("error");
        QTest::newRow("three pads") << QByteArray("Y===") << QByteArray("error");
        QTest::newRow("too many pads") << QByteArray("YQ===") << QByteArray("error");
        QTest::newRow("pad in the middle") << QByteArray("YQ==YWJj") << QByteArray("error");
        // Y is 24 and R is 17, in bits 011000 010001. The first eight make 01100001, the letter a,
        // and the last four, 0001, are left over and not zero. In YQ== the Q is 16, which leaves
        // 0000.
        QTest::newRow("unused bits before two pads") << QByteArray("YR==") << QByteArray("error");
        QTest::newRow("unused bits before one pad") << QByteArray("YWJ=") << QByteArray("error");
        QTest::newRow("unused bits unpadded") << QByteArray("YR") << QByteArray("error");
        QTest::newRow("inner line break") << QByteArray("YW\nJj") << QByteArray("error");
        QTest::newRow("inner space") << QByteArray("YW Jj") << QByteArray("error");
        QTest::newRow("outside the alphabet") << QByteArray("YW*j") << QByteArray("error");
        QTest::newRow("decodes to non utf-8") << QByteArray("/w==") << QByteArray("error");
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::string input = text.toStdString();
        QCOMPARE(shown(base64DecodeText(input)), expected);
        // piece by piece, cut at every size: the same bytes and the same errors
        for (const std::size_t piece : {3, 4, 5, 6, 7, 1000}) {
            Base64Decoder decoder(input);
            std::optional<std::string> joined;
            if (decoder.wellFormed()) {
                joined.emplace();
                // Ends when the decoder is done or a piece fails. The reset after a failure is
                // what stops the loop then, without relying on done() to turn true.
                while (joined && !decoder.done())
                    if (!decoder.decodeNext(*joined, piece))
                        joined.reset();
            }
            // UTF-8 is checked on the joined text and not per piece: a letter may take up to four
            // bytes, so a cut can fall inside it.
            if (joined && !isValidUtf8(*joined))
                joined.reset();
            QVERIFY2(shown(joined) == expected, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
        }
    }

    void decimal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("digits") << QByteArray("0443") << QByteArray("443");
        QTest::newRow("signs") << QByteArray("-12") << QByteArray("-12");
        QTest::newRow("plus") << QByteArray("+7") << QByteArray("7");
        QTest::newRow("int64 max") << QByteArray("9223372036854775807") << QByteArray("9223372036854775807");
        // The magnitude is one above the int64 maximum, so a parser that read the digits as a
        // positive int64 and negated at the end would overflow. Without the sign the same digits
        // are the overflow row.
        QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << QByteArray("-9223372036854775808");
        QTest::newRow("overflow") << QByteArray("9223372036854775808") << QByteArray("error");
        QTest::newRow("empty") << QByteArray("") << QByteArray("error");
        QTest::newRow("sign only") << QByteArray("-") << QByteArray("error");
        QTest::newRow("space") << QByteArray(" 1") << QByteArray("error");
        QTest::newRow("fraction") << QByteArray("1.0") << QByteArray("error");
    }
    void decimal()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const auto value = parseDecimal(text.toStdString());
        QCOMPARE(value ? QByteArray::number(qlonglong(*value)) : QByteArray("error"), expected);
    }

    void uri_data()
    {
        QTest::addColumn<QByteArray>("text");
        // user|host|port|hasPort|path|query|fragment, or "error"
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("all parts") << QByteArray("vless://u:i@h.example:443/p/a?q=1&r#frag?x#y")
                                   << QByteArray("u:i|h.example|443|1|/p/a|q=1&r|frag?x#y");
        QTest::newRow("no user, no port") << QByteArray("x://h") << QByteArray("|h|0|0|||");
        QTest::newRow("colon without digits") << QByteArray("x://u@h:") << QByteArray("u|h|0|0|||");
        QTest::newRow("last @ ends the user part") << QByteArray("x://a@b@h:1") << QByteArray("a@b|h|1|1|||");
        QTest::newRow("raw characters kept for decoding")
            << QByteArray("x://\xC3\xA9 x@h:1?a=\xF0\x9F\x98\x80 b#\xF0\x9F\x87\xA9 c")
            << QByteArray("\xC3\xA9 x|h|1|1||a=\xF0\x9F\x98\x80 b|\xF0\x9F\x87\xA9 c");
        QTest::newRow("ipv6") << QByteArray("x://u@[2001:DB8::1]:8443") << QByteArray("u|2001:DB8::1|8443|1|||");
        QTest::newRow("ipv6 full with ipv4 tail") << QByteArray("x://[1:2:3:4:5:6:1.2.3.4]") << QByteArray("|1:2:3:4:5:6:1.2.3.4|0|0|||");
        QTest::newRow("ipv6 any") << QByteArray("x://[::]:1") << QByteArray("|::|1|1|||");
        QTest::newRow("ipv4 and sub-delims") << QByteArray("x://203.0.113.9:65535") << QByteArray("|203.0.113.9|65535|1|||");
        QTest::newRow("two compressions") << QByteArray("x://[1::2::3]") << QByteArray("error");
        QTest::newRow("ipv6 nine groups") << QByteArray("x://[1:2:3:4:5:6:7:8:9]") << QByteArray("error");
        QTest::newRow("ipv6 group too long") << QByteArray("x://[12345::1]") << QByteArray("error");
        QTest::newRow("ipv6 zone") << QByteArray("x://[fe80::1%25eth0]") << QByteArray("error");
        QTest::newRow("text after bracket") << QByteArray("x://[::1]x:1") << QByteArray("error");
        // 65535, in the ipv4 row, is the largest port. The limit has to be checked before any
        // narrowing to 16 bits, where 65536 would become 0.
        QTest::newRow("port too big") << QByteArray("x://h:65536") << QByteArray("error");
        QTest::newRow("port with sign") << QByteArray("x://h:-1") << QByteArray("error");
        QTest::newRow("host with percent") << QByteArray("x://h%41:1") << QByteArray("error");
        QTest::newRow("non-ascii host") << QByteArray("x://\xC3\xA9.example") << QByteArray("error");
        QTest::newRow("empty host") << QByteArray("x://u@:1") << QByteArray("error");
        QTest::newRow("no authority") << QByteArray("x:h") << QByteArray("error");
        QTest::newRow("bad scheme") << QByteArray("1x://h") << QByteArray("error");
    }
    void uri()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::string input = text.toStdString();
        const auto parts = readUri(input);
        QByteArray got("error");
        if (parts) {
            const auto s = [](std::string_view v) { return QByteArray(v.data(), qsizetype(v.size())); };
            got = s(parts->userInfo) + '|' + s(parts->host) + '|' + QByteArray::number(parts->port) + '|'
                  + QByteArray::number(int(parts->hasPort)) + '|' + s(parts->path) + '|' + s(parts->query) + '|'
                  + s(parts->fragment);
        }
        QCOMPARE(got, expected);
    }

    void query_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("expected"); // name=value pairs in first-seen order, ";"-joined
        QTest::newRow("last repeat wins") << QByteArray("a=1&b=2&a=3") << QByteArray("a=3;b=2;");
        // Split at & this gives two empty pieces, then =x, b and c=. Pieces without a name are
        // dropped, while b and c= both count as a name with an empty value.
        QTest::newRow("empty pieces and leading =") << QByteArray("&&=x&b&c=") << QByteArray("b=;c=;");
        QTest::newRow("value keeps later =") << QByteArray("a=b=c") << QByteArray("a=b=c;");
        QTest::newRow("names are form-decoded") << QByteArray("a+b%21=c+d") << QByteArray("a b!=c d;");
        QTest::newRow("bad escape") << QByteArray("a=%G1") << QByteArray("error");
        QTest::newRow("bad escape in a name") << QByteArray("%=1") << QByteArray("error");
        QTest::newRow("broken UTF-8 in a value") << QByteArray("a=1&b=\xC3") << QByteArray("error");
        QTest::newRow("broken UTF-8 in a name") << QByteArray("\xFF=1&a=1") << QByteArray("error");
        // The byte FF sits in a piece without a name, which is dropped without its value being
        // judged, so the query is still accepted.
        QTest::newRow("broken UTF-8 in skipped pieces") << QByteArray("a=1&=\xFF&&b=2") << QByteArray("a=1;b=2;");
        QTest::newRow("decodes to broken UTF-8") << QByteArray("a=%C3") << QByteArray("error");
        // Raw UTF-8 passes here although formDecode refuses it in the percent table, so the query
        // parser cannot simply hand its pieces to formDecode.
        QTest::newRow("raw UTF-8 next to escapes") << QByteArray("a=\xC3\xA9%20\xD8\xB3&b=%F0%9F%87%A9")
                                                   << QByteArray("a=\xC3\xA9 \xD8\xB3;b=\xF0\x9F\x87\xA9;");
    }
    void query()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, expected);
        const std::string input = query.toStdString(); // the parameters are views into it
        const auto params = parseQuery(input);
        QByteArray got("error");
        if (params) {
            got.clear();
            // find() is asked in this fixed order, so the order of the joined text comes from this
            // list and not from the parameters. A name outside the list goes unnoticed; a row that
            // uses a new one has to add it here.
            for (const char *name : {"a", "b", "c", "a b!"})
                if (const auto value = params->find(name))
                    got += QByteArray(name) + '=' + QByteArray(value->data(), qsizetype(value->size())) + ';';
        }
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "test_text_codec.moc"

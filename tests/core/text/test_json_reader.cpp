// The linear JSON reader gives what nlohmann::ordered_json::parse gives, text for text.
#include "flat_json.h"
#include "json_reader.h"
#include "json_text.h"

#include <QTest>

#include <functional>
#include <random>

using namespace velto;
using Json = nlohmann::ordered_json;

namespace {

// The library's reading, as the services and the parser used it before: the reference.
std::optional<std::string> reference(const std::string &text)
{
    // No callback and no exceptions: with false as the third argument, malformed input gives a
    // discarded value instead of a throw.
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    // Comparing the written text also catches a changed key order or number form. Refused input
    // gives an empty optional, so refusal is compared as well.
    return value.dump();
}

// The default reader names no keys and so keeps all of them; a test of the filter passes its own.
std::optional<std::string> ours(const std::string &text, const JsonReader &reader = JsonReader())
{
    const std::optional<Json> value = reader.read(text);
    if (!value)
        return std::nullopt;
    return value->dump();
}

// An object of `count` keys "k0".."k<count-1>", then `repeats` of them again with new values.
std::string manyKeys(int count, int repeats)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    // The step of 7 scatters the repeats. With 100 keys, i = 15 gives 105 % 100 = 5, and since 7
    // and 100 share no factor, 300 repeats hit each key three times. The value changes from a
    // number to an object, so a stale one would show.
    for (int i = 0; i < repeats; ++i)
        text += ",\"k" + std::to_string((i * 7) % count) + "\":{\"again\":" + std::to_string(i) + "}";
    return text + "}";
}

// Whether the in-place reading of `text` gives, key for key, what the library reads: the same
// kind, and the text for a text, the library's own text for the rest. Empty when it agrees.
std::string flatAgrees(const std::string &text, const FlatJsonReader::Values &values)
{
    // The "library" here is JsonReader, not nlohmann's own parser. The comparison rests on the
    // sameValue tests, which hold that reader to the reference.
    const auto library = JsonReader().read(text);
    if (!library || !library->is_object())
        return "the library refuses it";
    // Values are matched by position, so this list must keep the order and length of the one kFlat
    // is built from.
    const char *keys[] = {"a", "b", "port", "id"};
    for (std::size_t i = 0; i < 4; ++i) {
        using Kind = FlatJsonReader::Kind;
        const FlatJsonReader::Value &value = values[i];
        const auto it = library->find(keys[i]);
        // Starts as false, so that kinds without a branch below, such as a negative number, a
        // fraction, a list or an object, count as a disagreement if the in-place reader ever took
        // one.
        bool same = false;
        if (it == library->end())
            same = value.kind == Kind::Missing;
        else if (it->is_string())
            same = value.kind == Kind::Text && value.text == it->get_ref<const std::string &>();
        else if (it->is_number_unsigned())
            same = value.kind == Kind::Unsigned && value.text == it->dump();
        else if (it->is_boolean())
            same = value.kind == Kind::Boolean && value.text == it->dump();
        else if (it->is_null())
            same = value.kind == Kind::Null && value.text == "null";
        if (!same)
            return std::string("key ") + keys[i] + ": " + std::string(value.text) + " against the library's "
                   + (it == library->end() ? std::string("nothing") : it->dump());
    }
    return {};
}

// The position of a name here is its index in Values; flatAgrees repeats the same four names in
// the same order.
const FlatJsonReader kFlat{"a", "b", "port", "id"};

} // namespace

// Holds two readers to a reference: JsonReader to nlohmann's parser, and FlatJsonReader to
// JsonReader. Each is tried on a table of chosen cases and then on random documents, which reach
// combinations the table does not list.
class TestJsonReader : public QObject {
    Q_OBJECT

private slots:
    void sameValueAsTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Cells are stored as bytes with their length, so invalid UTF-8 reaches the reader
        // unchanged.
        const auto row = [](const char *name, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(text);
        };
        row("empty object", "{}");
        row("empty array", "[]");
        row("scalars", R"([null,true,false,0,-1,18446744073709551615,-9223372036854775808,1.5,-0.0,1e400,"x"])");
        row("nested", R"({"a":{"b":[1,{"c":[]},{}],"d":"e"},"f":[[[]]]})");
        row("key order kept", R"({"z":1,"a":2,"m":3})");
        // Expected text is {"a":3,"b":2}: the second "a" replaces the value but keeps the place of
        // the first.
        row("repeated key: first place, last value", R"({"a":1,"b":2,"a":3})");
        row("repeated key with structures", R"({"a":[1,2],"b":{},"a":{"x":1,"x":[2]}})");
        row("repeated key inside a list", R"([{"a":1,"a":2},{"b":1,"b":{"b":3}}])");
        // (moc misreads an escaped quote inside a raw string, so that part is written plainly)
        row("escapes and unicode", R"({"\u0000":"\ud83d\ude00",)" + std::string("\"\\\"\":\"\\\\\\/\\b\\f\\n\\r\\t\",")
                                       + R"("é":"فارسی"})");
        row("white space around", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n ");
        row("many keys", manyKeys(100, 0));
        row("many keys, repeated", manyKeys(100, 300));
        row("many keys nested", "{\"outer\":" + manyKeys(40, 40) + ",\"list\":[" + manyKeys(20, 5) + "]}");
        row("top-level text", R"("just text")");
        row("top-level number", "42");
        // Several of the rows from here on are not valid JSON. Both readers must then give an
        // empty optional, so accepting too much fails just like reading wrongly.
        row("not JSON", "{nope}");
        row("trailing garbage", R"({"a":1} x)");
        row("two values", "{} {}");
        row("cut short", R"({"a":[1,2)");
        row("empty text", "");
        row("bad UTF-8", "{\"a\":\"\xff\"}");
        row("lone surrogate", R"({"a":"\ud800"})");
        row("comment", "{/* no */}");
        // Valid despite its depth: 5000 lists, one inside the other, have to come back in full.
        row("deep", std::string(5000, '[') + std::string(5000, ']'));
    }
    void sameValueAsTheLibrary()
    {
        QFETCH(QByteArray, text);
        const std::string input = text.toStdString();
        QCOMPARE(ours(input), reference(input));
    }

    // Random documents from a fixed seed: objects with few and many keys, repeats, nesting.
    void sameValueOnRandomDocuments()
    {
        // The standard fixes the output of mt19937 for a given seed. Plain modulo is used because
        // the results of the standard distributions differ between implementations, and a failing
        // round has to be repeatable.
        std::mt19937 random(17);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        for (int round = 0; round < 300; ++round) {
            std::string text;
            std::vector<char> open;
            // Shared by all levels of one document. Without it, objects of up to 59 members nested
            // seven deep could grow beyond any useful size; once it is used up, every open loop
            // ends and the brackets still close properly.
            int budget = 400;
            // A std::function, since the lambda has to call itself by name through the captured
            // reference.
            const std::function<void(int)> value = [&](int depth) {
                // Below depth 6 only the first three kinds, all scalars, can be drawn, which ends
                // the nesting.
                const int kind = depth > 6 ? pick(3) : pick(6);
                if (kind == 0) {
                    text += std::to_string(pick(1000) - 500);
                } else if (kind == 1) {
                    text += "\"s" + std::to_string(pick(50)) + "\"";
                } else if (kind == 2) {
                    text += pick(2) ? "null" : "true";
                } else if (kind == 3) {
                    text += '[';
                    const int n = pick(5);
                    for (int i = 0; i < n && budget-- > 0; ++i) {
                        if (i)
                            text += ',';
                        value(depth + 1);
                    }
                    text += ']';
                } else {
                    text += '{';
                    const int n = pick(kind == 5 ? 60 : 6);
                    // Names come from a small pool to force repeats: an object of 59 members draws
                    // from at most 40 names, so some must occur twice.
                    const int keys = 1 + pick(40);
                    for (int i = 0; i < n && budget-- > 0; ++i) {
                        if (i)
                            text += ',';
                        text += "\"k" + std::to_string(pick(keys)) + "\":";
                        value(depth + 1);
                    }
                    text += '}';
                }
            };
            value(0);
            QCOMPARE(ours(text), reference(text));
        }
    }

    void keepsOnlyTheNamedTopLevelKeys()
    {
        const JsonReader reader{"b", "d"};
        // The first "b" is kept and then replaced in place by the later one, so "b" still comes
        // before "d". The "a" inside the first "b" shows that the filter looks at top-level names
        // only.
        QCOMPARE(ours(R"({"a":{"x":[1,{"y":2}]},"b":{"a":1,"z":2},"c":[[],{}],"d":5,"e":"x","b":{"k":"v"}})", reader),
                 std::optional<std::string>(R"({"b":{"k":"v"},"d":5})"));
        // Keys inside kept values are all kept; a value that is not an object is the value.
        QCOMPARE(ours(R"({"b":{"a":1,"c":2}})", reader), std::optional<std::string>(R"({"b":{"a":1,"c":2}})"));
        QCOMPARE(ours(R"([{"a":1}])", reader), std::optional<std::string>(R"([{"a":1}])"));
        QCOMPARE(ours("7", reader), std::optional<std::string>("7"));
        // A dropped value must still be JSON.
        QCOMPARE(ours(R"({"a":[1,}})", reader), std::nullopt);
        // Reading has to pick up again right after the dropped object, or "b" would be lost.
        QCOMPARE(ours(R"({"a":{"x":1},"b":2})", reader), std::optional<std::string>(R"({"b":2})"));
    }

    // What the in-place reader takes it reads as the library does; the rest it leaves alone.
    void flatReaderTakesOnlyWhatItReadsAlike_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char *name, const std::string &text, bool taken) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << taken;
        };
        row("a payload", R"({"v":"2","a":"🇩🇪 DE","port":"443","id":"u-1","b":""})", true);
        row("empty object", "{}", true);
        // Uses all four white-space characters JSON allows: space, tab, line feed and carriage
        // return.
        row("white space everywhere", " \t\r\n{ \"a\" : 1 ,\n\"b\"\t:\rnull }\n ", true);
        // The id has 18 digits, the longest number taken. The key "x" is not one of the four
        // names, but its value must still be well formed.
        row("words and numbers", R"({"a":true,"b":false,"port":0,"id":999999999999999999,"x":null})", true);
        // "port" goes from number to text and back, so kind and text must both be replaced: the
        // result is the number 3.
        row("repeated key: last value", R"({"port":1,"a":"x","port":"2","port":3})", true);
        row("raw non-ASCII and DEL", "{\"a\":\"فارسی \x7f\",\"é\":1}", true);
        // A text read in place is the input's own bytes, so an escape, which would need decoding,
        // makes the reader decline the whole object.
        row("escape", "{\"a\":\"x\\\"y\"}", false);
        row("escaped key", R"({"\u0061":"x"})", false);
        row("control character", "{\"a\":\"x\ty\"}", false);
        row("nested value", R"({"a":{"b":1}})", false);
        row("list value", R"({"x":[],"a":1})", false);
        // Declined does not mean invalid: this row and the next two are proper JSON that is left
        // to the full reader.
        row("negative", R"({"port":-1})", false);
        row("fraction", R"({"port":443.0})", false);
        row("exponent", R"({"port":4e2})", false);
        row("leading zero", R"({"port":0443})", false);
        // 10^18 would fit in 64 bits. The line is drawn by digit count, 18 taken and 19 not, so no
        // overflow check is needed to be right.
        row("19 digits", R"({"id":1000000000000000000})", false);
        row("digits past 2^64", R"({"id":18446744073709551616})", false);
        row("byte-order mark", "\xEF\xBB\xBF{\"a\":1}", false);
        // The length 9 is passed because the literal holds a null byte; without it the string
        // would end after the brace and be a valid object.
        row("null byte after", std::string("{\"a\":1}\0x", 9), false);
        // After 0xC3 a byte from 0x80 to 0xBF must follow, and 0x28 is an opening parenthesis.
        row("bad UTF-8", "{\"a\":\"\xC3\x28\"}", false);
        // These three bytes would encode U+D800, a surrogate, which UTF-8 does not allow.
        row("lone surrogate bytes", "{\"a\":\"\xED\xA0\x80\"}", false);
        row("word cut short", R"({"a":tru})", false);
        row("word run on", R"({"a":truex})", false);
        row("trailing comma", R"({"a":1,})", false);
        row("missing colon", R"({"a" 1})", false);
        row("unquoted key", "{a:1}", false);
        row("cut short", "{\"a\":\"x", false);
        row("two objects", "{} {}", false);
        row("a list", R"([{"a":1}])", false);
        row("a text", "\"a\"", false);
        row("empty text", "", false);
    }
    void flatReaderTakesOnlyWhatItReadsAlike()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        const std::string input = text.toStdString();
        FlatJsonReader::Values values;
        QCOMPARE(kFlat.read(input, values), taken);
        // The values are compared only when the object was taken. The second call of flatAgrees
        // supplies the message for a failure.
        if (taken)
            QVERIFY2(flatAgrees(input, values).empty(), flatAgrees(input, values).c_str());
    }

    // Random near-flat objects from a fixed seed, with every kind of value and every departure
    // from the simple form: whatever the in-place reader takes, the library reads alike.
    void flatReaderAgreesOnRandomObjects()
    {
        std::mt19937 random(23);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        // Mixes values the reader takes with ones it must decline, some of them valid JSON and
        // some not. The bounds passed to pick below, 22, 7 and 7, are the lengths of these three
        // tables and must change with them.
        const char *values[] = {"\"x\"", "\"\"", "\"é 1\"", "\"a\\\"b\"", "0", "7", "443", "00", "-1", "1.5", "2e3",
                                "123456789012345678", "1234567890123456789", "true", "false", "null", "nul", "[]", "{}",
                                "{\"a\":1}", "\"\t\"", "\"\xff\""};
        const char *keys[] = {"a", "b", "port", "id", "other", "\\u0061", "é"};
        // Three empty entries keep most gaps tight. The vertical tab is not JSON white space, so
        // wherever it is drawn the object must be declined.
        const char *spaces[] = {"", "", "", " ", "\n", "\t ", "\v"};
        int taken = 0, refused = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string text = spaces[pick(7)];
            text += '{';
            const int members = pick(6);
            for (int i = 0; i < members; ++i) {
                if (i)
                    text += std::string(spaces[pick(7)]) + ",";
                text += std::string(spaces[pick(7)]) + "\"" + keys[pick(7)] + "\"" + spaces[pick(7)] + ":"
                        + spaces[pick(7)] + values[pick(22)];
            }
            text += std::string(spaces[pick(7)]) + "}" + spaces[pick(7)];
            // About one text in forty gets a stray character after the object, to check that the
            // end of the input is looked at.
            if (pick(40) == 0)
                text += pick(2) ? "," : "}";
            FlatJsonReader::Values read;
            // A refusal is only counted, not judged, because the reader may decline valid JSON. An
            // object wrongly taken is what fails, in the comparison below.
            if (!kFlat.read(text, read)) {
                ++refused;
                continue;
            }
            ++taken;
            QVERIFY2(flatAgrees(text, read).empty(), (text + ": " + flatAgrees(text, read)).c_str());
        }
        // both sides of the line were tried
        QVERIFY(taken > 300);
        // Without these two bounds the test could pass while checking nothing, for instance if the
        // reader declined every object.
        QVERIFY(refused > 300);
    }

    // The same compact text as before, so nothing downstream changes.
    void compactTextUnchanged()
    {
        // The inner "b" is repeated around a nested list, so the expected text has "b":3 ahead of
        // "a", and "443" stays a text.
        const std::string text = R"({"ps":"name","add":{"b":1,"a":[2,{"c":"d"}],"b":3},"port":"443"})";
        QCOMPARE(toCompactJson(*JsonReader().read(text)), toCompactJson(Json::parse(text)));
    }
};

// No application object is created, as these tests use neither events nor the network.
QTEST_APPLESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"

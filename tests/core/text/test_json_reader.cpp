// The linear JSON reader gives what nlohmann::ordered_json::parse gives, text for text.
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
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value.dump();
}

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
    for (int i = 0; i < repeats; ++i)
        text += ",\"k" + std::to_string((i * 7) % count) + "\":{\"again\":" + std::to_string(i) + "}";
    return text + "}";
}

} // namespace

class TestJsonReader : public QObject {
    Q_OBJECT

private slots:
    void sameValueAsTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const std::string &text) {
            QTest::newRow(name) << QByteArray::fromStdString(text);
        };
        row("empty object", "{}");
        row("empty array", "[]");
        row("scalars", R"([null,true,false,0,-1,18446744073709551615,-9223372036854775808,1.5,-0.0,1e400,"x"])");
        row("nested", R"({"a":{"b":[1,{"c":[]},{}],"d":"e"},"f":[[[]]]})");
        row("key order kept", R"({"z":1,"a":2,"m":3})");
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
        row("not JSON", "{nope}");
        row("trailing garbage", R"({"a":1} x)");
        row("two values", "{} {}");
        row("cut short", R"({"a":[1,2)");
        row("empty text", "");
        row("bad UTF-8", "{\"a\":\"\xff\"}");
        row("lone surrogate", R"({"a":"\ud800"})");
        row("comment", "{/* no */}");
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
        std::mt19937 random(17);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        for (int round = 0; round < 300; ++round) {
            std::string text;
            std::vector<char> open;
            int budget = 400;
            const std::function<void(int)> value = [&](int depth) {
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
        QCOMPARE(ours(R"({"a":{"x":[1,{"y":2}]},"b":{"a":1,"z":2},"c":[[],{}],"d":5,"e":"x","b":{"k":"v"}})", reader),
                 std::optional<std::string>(R"({"b":{"k":"v"},"d":5})"));
        // Keys inside kept values are all kept; a value that is not an object is the value.
        QCOMPARE(ours(R"({"b":{"a":1,"c":2}})", reader), std::optional<std::string>(R"({"b":{"a":1,"c":2}})"));
        QCOMPARE(ours(R"([{"a":1}])", reader), std::optional<std::string>(R"([{"a":1}])"));
        QCOMPARE(ours("7", reader), std::optional<std::string>("7"));
        // A dropped value must still be JSON.
        QCOMPARE(ours(R"({"a":[1,}})", reader), std::nullopt);
        QCOMPARE(ours(R"({"a":{"x":1},"b":2})", reader), std::optional<std::string>(R"({"b":2})"));
    }

    // The same compact text as before, so nothing downstream changes.
    void compactTextUnchanged()
    {
        const std::string text = R"({"ps":"name","add":{"b":1,"a":[2,{"c":"d"}],"b":3},"port":"443"})";
        QCOMPARE(toCompactJson(*JsonReader().read(text)), toCompactJson(Json::parse(text)));
    }
};

QTEST_APPLESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"

/*
 * Checks the conversions between UTF-16 and UTF-8, the splitting of a command line, and the text
 * for a system error. Most cases are table rows whose name is reported on failure. To cover the
 * real command line, the program starts itself with --print-arguments; main then prints what
 * CommandLineArguments returns, and the parent compares that output.
 */
#include "win_text.h"

#include "check.h"
#include "child_process.h"

#include <cstring>
#include <cwchar>

using velto::win::SplitArguments;
using velto::win::WideToUtf8;

namespace {

// Persian "server" and a rocket (a surrogate pair), as UTF-8 bytes.
const std::string kServerUtf8 = "\xd8\xb3\xd8\xb1\xd9\x88\xd8\xb1";
// U+1F680 lies beyond 16 bits: two UTF-16 units, D83D and DE80, but one character of four bytes in
// UTF-8.
const std::string kRocketUtf8 = "\xf0\x9f\x9a\x80";

void wideToUtf8Cases()
{
    struct Row {
        const char *name;
        std::wstring input;
        std::string expected;
    };
    // A surrogate without its partner empties the whole result, even though the letters around it
    // are valid.
    const Row rows[] = {
        {"empty", L"", ""},
        {"ascii", L"velto", "velto"},
        {"persian", L"\x0633\x0631\x0648\x0631", kServerUtf8},
        {"surrogate pair", std::wstring{wchar_t(0xD83D), wchar_t(0xDE80)}, kRocketUtf8},
        {"unpaired high surrogate", std::wstring{L'a', wchar_t(0xD83D), L'b'}, ""},
        {"lone low surrogate", std::wstring{L'a', wchar_t(0xDE80)}, ""},
        {"high surrogate at the end", std::wstring{L'a', wchar_t(0xD83D)}, ""},
        {"stops at the first zero", std::wstring(L"ab\0cd", 5), "ab"},
    };
    for (const Row &row : rows) {
        // c_str() passes no length, so an embedded zero ends the text: "ab\0cd" yields "ab".
        const std::string got = WideToUtf8(row.input.c_str());
        if (got != row.expected)
            check::fail(__FILE__, __LINE__, std::string("row ") + row.name);
    }
    CHECK_EQ(WideToUtf8(nullptr), std::string());
}

void wideToUtf8Cap()
{
    // Each x is one unit and one byte, so the size of the result shows the cap directly.
    const std::wstring longText(40000, L'x');
    CHECK_EQ(WideToUtf8(longText.c_str()).size(), size_t(velto::win::kMaxConvertedUnits));
    // A pair cut by the cap leaves a lone surrogate: the whole text is refused, never half a character.
    std::wstring straddling(velto::win::kMaxConvertedUnits - 1, L'x');
    straddling += wchar_t(0xD83D);
    straddling += wchar_t(0xDE80);
    CHECK_EQ(WideToUtf8(straddling.c_str()), std::string());
}

void utf8ToWideRoundTrip()
{
    CHECK(velto::win::Utf8ToWide(kServerUtf8) == std::wstring(L"\x0633\x0631\x0648\x0631"));
    // C3 announces a two-byte character, but 28 is a plain "(". Invalid input gives an empty text,
    // not a replacement character.
    CHECK(velto::win::Utf8ToWide("\xc3\x28").empty()); // invalid continuation byte
    CHECK(velto::win::Utf8ToWide("127.0.0.1:2080") == L"127.0.0.1:2080");
}

void splitArgumentsCases()
{
    struct Row {
        const char *name;
        const wchar_t *line;
        std::vector<std::string> expected;
    };
    // The program name is dropped from every result. Backslashes matter only before a quote: \" is
    // a literal quote, while two backslashes and a quote give one backslash and open a quoted
    // part, so a\\"b c" becomes the single argument a\b c.
    const Row rows[] = {
        {"program only", L"velto.exe", {}},
        {"plain", L"velto.exe a b", {"a", "b"}},
        {"quoted program and argument", L"\"C:\\Program Files\\velto.exe\" \"two words\" x",
         {"two words", "x"}},
        {"escaped quote", L"velto.exe \"a\\\"b\"", {"a\"b"}},
        {"backslashes before a quote", L"velto.exe a\\\\\"b c\"", {"a\\b c"}},
        {"empty quoted argument", L"velto.exe \"\" z", {"", "z"}},
        {"persian argument", L"velto.exe \x0633\x0631\x0648\x0631", {kServerUtf8}},
    };
    for (const Row &row : rows) {
        if (SplitArguments(row.line) != row.expected)
            check::fail(__FILE__, __LINE__, std::string("row ") + row.name);
    }
    CHECK(SplitArguments(nullptr).empty());

    // A broken argument becomes empty in its place; its neighbours keep their order.
    std::wstring broken = L"velto.exe first x";
    broken += wchar_t(0xDC00);
    broken += L" last";
    const std::vector<std::string> expected{"first", "", "last"};
    CHECK(SplitArguments(broken.c_str()) == expected);
}

void commandLineOfAChild()
{
    // The real entry: a child started with these arguments sees them in order, as UTF-8.
    const check::ChildResult child =
        check::runSelf(L"--print-arguments \"two words\" \x0633\x0631\x0648\x0631 last");
    CHECK(child.started);
    CHECK_EQ(child.exitCode, DWORD(0));
    // Each argument is followed by a bar, so a wrong split or an empty argument would show. The
    // switch itself comes first, since only the program name is left out.
    const std::string expected = "--print-arguments|two words|" + kServerUtf8 + "|last|";
    if (child.output != expected)
        check::fail(__FILE__, __LINE__, "child printed: " + child.output);
}

void errorText()
{
    const std::string text = velto::win::ErrorText(ERROR_FILE_NOT_FOUND);
    CHECK(!text.empty());
    // Windows usually ends its messages with a line break, which has to be trimmed before the text
    // is used within a line.
    CHECK(text.back() != '\n' && text.back() != '\r');
}

} // namespace

int main(int argc, char **argv)
{
    // Handled before the tests, or the child would run them all. It prints CommandLineArguments()
    // and not argv, because argv is in the ANSI code page and could lose the Persian word.
    if (argc > 1 && std::strcmp(argv[1], "--print-arguments") == 0) {
        for (const std::string &argument : velto::win::CommandLineArguments())
            std::printf("%s|", argument.c_str());
        return 0;
    }
    return check::runAll("test_win_text", {
        {"wideToUtf8Cases", wideToUtf8Cases},
        {"wideToUtf8Cap", wideToUtf8Cap},
        {"utf8ToWideRoundTrip", utf8ToWideRoundTrip},
        {"splitArgumentsCases", splitArgumentsCases},
        {"commandLineOfAChild", commandLineOfAChild},
        {"errorText", errorText},
    });
}

/*
 * Converts between UTF-16 and UTF-8 and builds argument lists and error messages on top of that.
 * Both converters work in two passes, first measuring and then filling a string of that size, and
 * answer any failure with an empty string. SplitArguments and ErrorText pass the system's wide
 * text through WideToUtf8 and release the system's buffer with LocalFree.
 */
#include "win_text.h"

#include <shellapi.h>

#include <climits>
#include <cwchar>

namespace velto::win {

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // The bounded length stops at kMaxConvertedUnits even when no zero was found. Since the length
    // is passed explicitly below, the byte count has no terminator in it.
    const int units = static_cast<int>(wcsnlen(text, kMaxConvertedUnits));
    if (units == 0)
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, out.data(),
                                            bytes, nullptr, nullptr);
    if (written != bytes)
        return {};
    return out;
}

std::wstring Utf8ToWide(const std::string &text)
{
    // The API takes the length as an int, so a longer text is refused before the cast. It also
    // fails on length 0, hence the early return.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring out(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), units) != units)
        return {};
    return out;
}

std::vector<std::string> SplitArguments(const wchar_t *commandLine)
{
    std::vector<std::string> out;
    if (!commandLine)
        return out;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return out;
    // An argument that does not convert is kept as an empty string, so the later ones keep their
    // positions.
    for (int i = 1; i < count; ++i)
        out.push_back(WideToUtf8(argv[i]));
    // The pointers and the strings they point to are one block, so a single call frees both, after
    // the last conversion.
    LocalFree(argv);
    return out;
}

std::vector<std::string> CommandLineArguments()
{
    return SplitArguments(GetCommandLineW());
}

std::string ErrorText(DWORD code)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, which
    // is why a pointer to the pointer is passed under a cast.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        std::wstring wide(buffer, length);
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
            wide.pop_back();
        text = WideToUtf8(wide.c_str());
    }
    if (buffer)
        LocalFree(buffer);
    // Covers both an unknown code and a description that did not convert: code 5 would read
    // "Windows error 5".
    if (text.empty())
        text = "Windows error " + std::to_string(code);
    return text;
}

} // namespace velto::win

#pragma once

// Text at the Win32 boundary: the system speaks UTF-16, the rest of Velto UTF-8.

#include <windows.h>

#include <string>
#include <vector>

namespace velto::win {

// Longest argument we convert, in UTF-16 units (the longest command line Windows accepts).
inline constexpr int kMaxConvertedUnits = 32767;

// Strict conversion: text up to the first zero, at most kMaxConvertedUnits units. Invalid UTF-16
// (an unpaired surrogate) gives the empty string rather than a replacement character, so a
// damaged argument can never pass for a different valid one. Null gives the empty string.
std::string WideToUtf8(const wchar_t *text);

// Strict conversion the other way; invalid UTF-8 gives the empty string.
std::wstring Utf8ToWide(const std::string &text);

// Splits a command line by the shell's rules and converts every argument after the first (the
// program path). An unsplittable line gives no arguments.
std::vector<std::string> SplitArguments(const wchar_t *commandLine);

// SplitArguments of this process's own command line.
std::vector<std::string> CommandLineArguments();

// The system's description of a Win32 error code, UTF-8, without the trailing line break.
std::string ErrorText(DWORD code);

} // namespace velto::win

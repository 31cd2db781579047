#pragma once

// Start with the user's session: one value under the current user's Run key holds the command
// line that Windows runs at logon. The value is the setting; nothing else remembers it.

#include <windows.h>

#include <optional>
#include <string>

namespace velto::win {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Velto";

// The program path in quotes (paths under "Program Files" hold spaces), then the argument.
std::wstring RunCommand(const std::wstring &programPath, const std::wstring &argument);

class RunAtLogin {
public:
    RunAtLogin(); // HKCU\<kRunKey>, value kRunValueName
    RunAtLogin(HKEY root, std::wstring subkey, std::wstring valueName);

    // ERROR_SUCCESS or the registry's error.
    LSTATUS enable(const std::wstring &command) const;
    // A value that is already gone counts as removed.
    LSTATUS disable() const;
    // The command line that logon will run, or none.
    std::optional<std::wstring> command() const;

private:
    HKEY m_root;
    std::wstring m_subkey;
    std::wstring m_valueName;
};

} // namespace velto::win

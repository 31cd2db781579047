#pragma once

// The per-user Windows proxy: "ProxyServer" and "ProxyEnable" under Internet Settings, written with
// the registry API, then announced to running programs. Without the announcement, programs that
// are already running keep their old (direct) setting until they restart.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velto::win {

inline constexpr wchar_t kInternetSettingsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class ProxySettings {
public:
    // Called with INTERNET_OPTION_SETTINGS_CHANGED, then INTERNET_OPTION_REFRESH.
    using Notifier = std::function<void(DWORD option)>;

    ProxySettings(); // HKCU\<kInternetSettingsKey>, InternetSetOptionW
    ProxySettings(HKEY root, std::wstring subkey, Notifier notifier);

    // Each write returns ERROR_SUCCESS or the registry's error; running programs are told only
    // after a successful write.
    LSTATUS setServer(const std::wstring &hostPort) const;
    LSTATUS setEnabled(bool on) const;

    std::optional<std::wstring> server() const;
    std::optional<DWORD> enabled() const;

private:
    void announce() const;

    HKEY m_root;
    std::wstring m_subkey;
    Notifier m_notifier;
};

// InternetSetOptionW(NULL, option, NULL, 0); true when the system accepted it.
bool InternetNotify(DWORD option);

} // namespace velto::win

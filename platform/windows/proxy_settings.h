#pragma once

// The per-user Windows proxy. Connecting writes "ProxyServer", "ProxyEnable" and "ProxyOverride"
// under Internet Settings (and removes "AutoConfigURL"), and sets the LAN connection and every
// dial-up and VPN entry to our fixed proxy without PAC or automatic detection; then running
// programs are told. Before that the user's values are saved, and restore() writes exactly those
// back. Without the notices, programs that are already running keep their old setting.

#include <windows.h>
#include <wininet.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velto::win {

inline constexpr wchar_t kInternetSettingsKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// What bypasses the proxy while connected: plain host names, this machine, the private networks.
std::wstring LocalBypass();

// One connection's proxy options as WinINet keeps them (PROXY_TYPE_* flags, automatic detection
// included).
struct ConnectionProxy {
    DWORD flags = PROXY_TYPE_DIRECT;
    std::wstring server;
    std::wstring bypass;
    std::wstring autoConfigUrl;
    bool operator==(const ConnectionProxy &) const = default;
};

// Per-connection options, by connection name; the empty name is the LAN connection.
struct ConnectionApi {
    std::function<std::vector<std::wstring>()> entries; // dial-up and VPN entries
    std::function<std::optional<ConnectionProxy>(const std::wstring &name)> query;
    std::function<bool(const std::wstring &name, const ConnectionProxy &options)> set;
};

// WinINet's INTERNET_OPTION_PER_CONNECTION_OPTION, with the entries from the phone book.
ConnectionApi WinInetConnections();

// The user's values, each as it was (a missing value stays missing).
struct SavedProxy {
    std::optional<DWORD> enable;
    std::optional<std::wstring> server;
    std::optional<std::wstring> override;
    std::optional<std::wstring> autoConfigUrl;
    std::vector<std::pair<std::wstring, ConnectionProxy>> connections; // the LAN first
    bool operator==(const SavedProxy &) const = default;
};

// The saved values as one line of text for the record that outlives a crash, and back; None
// for text that is not such a line.
std::wstring EncodeSaved(const SavedProxy &saved);
std::optional<SavedProxy> DecodeSaved(const std::wstring &text);

class ProxySettings {
public:
    // Called with INTERNET_OPTION_SETTINGS_CHANGED, then INTERNET_OPTION_REFRESH.
    using Notifier = std::function<void(DWORD option)>;

    ProxySettings(); // HKCU\<kInternetSettingsKey>, InternetSetOptionW, WinInetConnections()
    // Without connection functions only the registry values are read and written.
    ProxySettings(HKEY root, std::wstring subkey, Notifier notifier, ConnectionApi connections = {});

    // Each write returns ERROR_SUCCESS or the error; running programs are told only after a
    // successful write.
    LSTATUS setServer(const std::wstring &hostPort) const;
    // On: our proxy (the "ProxyServer" value) for everything but LocalBypass(), no PAC, no
    // automatic detection, for the registry values and every connection. Off: "ProxyEnable" 0
    // alone (for a record that holds no values).
    LSTATUS setEnabled(bool on) const;

    // None when a value or a connection's options could not be read.
    std::optional<SavedProxy> save() const;
    // The connections first, then the values (a value that was missing is removed again).
    LSTATUS restore(const SavedProxy &saved) const;

    std::optional<std::wstring> server() const;
    std::optional<DWORD> enabled() const;

private:
    void announce() const;
    LSTATUS applyToConnections() const;

    HKEY m_root;
    std::wstring m_subkey;
    Notifier m_notifier;
    ConnectionApi m_connections;
};

// InternetSetOptionW(NULL, option, NULL, 0); true when the system accepted it.
bool InternetNotify(DWORD option);

} // namespace velto::win

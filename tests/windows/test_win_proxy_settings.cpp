/*
 * Runs ProxySettings against the current user's registry and reads the results back through plain
 * Win32 calls, so an error in the class cannot confirm itself. The main test seeds a user's state,
 * takes a snapshot, saves, connects, restores and compares snapshots. It does this once within one
 * process and once with a child that is killed while connected, where only the record file carries
 * the saved state over. Per-connection options are kept in a test registry key that parent and
 * child share; one test alone sets them through WinINet itself. The tests write to the real
 * Internet Settings key, so they belong in a disposable profile.
 */
#include "proxy_settings.h"

#include "check.h"
#include "child_process.h"
#include "win_text.h"

#include <wininet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using velto::win::ConnectionApi;
using velto::win::ConnectionProxy;
using velto::win::kInternetSettingsKey;
using velto::win::LocalBypass;
using velto::win::ProxySettings;
using velto::win::SavedProxy;

namespace {

// What the registry holds, read independently of the code under test.
struct RawValue {
    // Stays REG_NONE with no data when the key cannot be opened; holdsOurs reads that type as
    // "value absent".
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

RawValue rawValue(const wchar_t *name)
{
    RawValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    // Asks for the size with a null buffer first, then reads exactly that many bytes, whatever the
    // type.
    if (RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
    }
    RegCloseKey(key);
    return value;
}

bool holdsString(const RawValue &value, const std::wstring &expected)
{
    const size_t bytes = (expected.size() + 1) * sizeof(wchar_t);
    return value.type == REG_SZ && value.data.size() == bytes
        && std::memcmp(value.data.data(), expected.c_str(), bytes) == 0;
}

// The size is tested before the copy, so a shorter value is a mismatch and not a read past its
// end.
bool holdsDword(const RawValue &value, DWORD expected)
{
    DWORD got = 0;
    if (value.type != REG_DWORD || value.data.size() != sizeof got)
        return false;
    std::memcpy(&got, value.data.data(), sizeof got);
    return got == expected;
}

// Each setting is checked twice: raw in the registry, and through the class's own getters.
void writesTheTwoValuesAndAnnounces()
{
    std::vector<DWORD> notices;
    // The callback keeps a reference to notices, so the vector is declared first and outlives the
    // object.
    const ProxySettings proxy(HKEY_CURRENT_USER, kInternetSettingsKey,
                              [&notices](DWORD option) { notices.push_back(option); });

    CHECK_EQ(proxy.setServer(L"127.0.0.1:2080"), LSTATUS(ERROR_SUCCESS));
    CHECK_EQ(proxy.setEnabled(true), LSTATUS(ERROR_SUCCESS));
    CHECK(holdsString(rawValue(L"ProxyServer"), L"127.0.0.1:2080"));
    CHECK(holdsDword(rawValue(L"ProxyEnable"), 1));
    CHECK(proxy.server() == std::optional<std::wstring>(L"127.0.0.1:2080"));
    CHECK(proxy.enabled() == std::optional<DWORD>(1));

    // Switching off leaves the address in place.
    CHECK_EQ(proxy.setEnabled(false), LSTATUS(ERROR_SUCCESS));
    CHECK(holdsDword(rawValue(L"ProxyEnable"), 0));
    CHECK(holdsString(rawValue(L"ProxyServer"), L"127.0.0.1:2080"));

    // Every write is followed by the settings-changed notice, then the refresh.
    const std::vector<DWORD> expected{
        INTERNET_OPTION_SETTINGS_CHANGED, INTERNET_OPTION_REFRESH,
        INTERNET_OPTION_SETTINGS_CHANGED, INTERNET_OPTION_REFRESH,
        INTERNET_OPTION_SETTINGS_CHANGED, INTERNET_OPTION_REFRESH,
    };
    // Three successful writes give six notices. Comparing the whole list also catches a doubled
    // notice, a swapped pair, or one sent by the getters called in between.
    CHECK(notices == expected);
}

void defaultsReachTheUsersKey()
{
    // The default object writes HKCU (here: the wine prefix's) and calls the real notice.
    const ProxySettings proxy;
    CHECK_EQ(proxy.setServer(L"127.0.0.1:2081"), LSTATUS(ERROR_SUCCESS));
    CHECK_EQ(proxy.setEnabled(true), LSTATUS(ERROR_SUCCESS));
    CHECK(holdsString(rawValue(L"ProxyServer"), L"127.0.0.1:2081"));
    CHECK(holdsDword(rawValue(L"ProxyEnable"), 1));
    // Turns the proxy off again so that this profile is not left pointing at a local port.
    CHECK_EQ(proxy.setEnabled(false), LSTATUS(ERROR_SUCCESS));
    CHECK(holdsDword(rawValue(L"ProxyEnable"), 0));
    CHECK(velto::win::InternetNotify(INTERNET_OPTION_SETTINGS_CHANGED));
}

void failedWriteIsReportedAndNotAnnounced()
{
    std::vector<DWORD> notices;
    // A handle that names no open key: the write must fail, not pass for done.
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ffe1234));
    const ProxySettings proxy(bogus, kInternetSettingsKey,
                              [&notices](DWORD option) { notices.push_back(option); });
    CHECK(proxy.setServer(L"127.0.0.1:2080") != ERROR_SUCCESS);
    CHECK(proxy.setEnabled(true) != ERROR_SUCCESS);
    // A failed read must come back as an empty optional, not as a default such as 0 or an empty
    // string.
    CHECK(!proxy.server().has_value());
    CHECK(!proxy.enabled().has_value());
    CHECK(notices.empty());
}

void missingKeyIsCreated()
{
    // A fresh profile may lack the key; "reg add" created it, so do we.
    const std::wstring subkey = L"Software\\VeltoTest\\Fresh\\Internet Settings";
    // Clears what an interrupted run may have left; otherwise the key could exist already and its
    // creation would go untested.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
    // The notice is nullptr here, so the write must also succeed with nobody to tell.
    const ProxySettings proxy(HKEY_CURRENT_USER, subkey, nullptr);
    CHECK(!proxy.enabled().has_value());
    CHECK_EQ(proxy.setEnabled(true), LSTATUS(ERROR_SUCCESS));
    CHECK(proxy.enabled() == std::optional<DWORD>(1));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

// Per-connection options kept under a test key, one subkey per connection, so that they outlive
// a process as the system's do: the LAN and two dial-up/VPN entries.
const std::wstring kConnectionsKey = L"Software\\VeltoTest\\Connections";
const std::vector<std::wstring> kEntries{L"Corp VPN", L"Dial-up"};

// The LAN connection has an empty name. Joined as it is, it would give a path ending in a
// backslash, so it gets the subkey "(LAN)"; "Corp VPN" simply becomes the last part of the path.
std::wstring connectionKey(const std::wstring &name)
{
    return kConnectionsKey + L"\\" + (name.empty() ? std::wstring(L"(LAN)") : name);
}

// Writes all four fields even when they are empty, because loadConnection treats a missing value
// as a missing connection.
void storeConnection(const std::wstring &name, const ConnectionProxy &options)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, connectionKey(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExW(key, L"flags", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&options.flags), sizeof options.flags);
    // These value names must match the table in loadConnection, or stored options no longer read
    // back.
    const std::pair<const wchar_t *, const std::wstring *> texts[] = {
        {L"server", &options.server}, {L"bypass", &options.bypass}, {L"autoConfigUrl", &options.autoConfigUrl}};
    for (const auto &[valueName, text] : texts)
        RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(text->c_str()),
                       static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// All or nothing: if one of the four values is absent, has another type or does not fit, the
// result is empty rather than a half-filled ConnectionProxy.
std::optional<ConnectionProxy> loadConnection(const std::wstring &name)
{
    ConnectionProxy options;
    DWORD size = sizeof options.flags;
    if (RegGetValueW(HKEY_CURRENT_USER, connectionKey(name).c_str(), L"flags", RRF_RT_REG_DWORD, nullptr,
                     &options.flags, &size) != ERROR_SUCCESS)
        return std::nullopt;
    const std::pair<const wchar_t *, std::wstring *> texts[] = {
        {L"server", &options.server}, {L"bypass", &options.bypass}, {L"autoConfigUrl", &options.autoConfigUrl}};
    for (const auto &[valueName, text] : texts) {
        // Room for 1023 characters and the terminator. A longer text makes RegGetValueW fail, and
        // the connection then reads as missing.
        wchar_t buffer[1024] = {};
        // RegGetValueW overwrites size with the length it found, so it has to be reset for each
        // value.
        size = sizeof buffer;
        if (RegGetValueW(HKEY_CURRENT_USER, connectionKey(name).c_str(), valueName, RRF_RT_REG_SZ, nullptr, buffer,
                         &size) != ERROR_SUCCESS)
            return std::nullopt;
        *text = buffer;
    }
    return options;
}

// The functions hold no state of their own; everything is in the registry, so what the child sets
// is visible to the parent after the child has died. The setter returns true without looking at
// the registry calls, and a lost write shows up only in a later query.
ConnectionApi storedConnections()
{
    ConnectionApi api;
    api.entries = [] { return kEntries; };
    api.query = loadConnection;
    api.set = [](const std::wstring &name, const ConnectionProxy &options) {
        storeConnection(name, options);
        return true;
    };
    return api;
}

// Uses the real Internet Settings key but the test's connections. Each call builds a new object,
// so a restore after the crash can draw only on the record and not on remembered state.
ProxySettings settingsUnderTest()
{
    return ProxySettings(HKEY_CURRENT_USER, kInternetSettingsKey, nullptr, storedConnections());
}

// Everything that decides the proxy, read independently of the code under test: each value's
// raw type and bytes (or its absence), then each connection.
std::string snapshot()
{
    // Raw types and bytes keep apart what a getter might merge. A DWORD of 1 gives
    // "ProxyEnable=4:1,0,0,0,", and an empty string still shows its two terminator bytes where an
    // absent value shows none.
    std::ostringstream out;
    for (const wchar_t *name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride", L"AutoConfigURL"}) {
        const RawValue value = rawValue(name);
        out << velto::win::WideToUtf8(name) << '=' << value.type << ':';
        for (const BYTE b : value.data)
            out << int(b) << ',';
        out << '\n';
    }
    for (const std::wstring &name : std::vector<std::wstring>{L"", kEntries[0], kEntries[1]}) {
        const auto options = loadConnection(name);
        out << velto::win::WideToUtf8(name.c_str()) << ": ";
        // A connection that cannot be loaded leaves its line empty after the name, so losing one
        // changes the snapshot.
        if (options)
            out << options->flags << ' ' << velto::win::WideToUtf8(options->server.c_str()) << ' '
                << velto::win::WideToUtf8(options->bypass.c_str()) << ' '
                << velto::win::WideToUtf8(options->autoConfigUrl.c_str());
        out << '\n';
    }
    return out.str();
}

// With neither text nor number this only deletes, which is how seed makes a value absent.
void setRaw(const wchar_t *name, std::optional<std::wstring> text, std::optional<DWORD> number = std::nullopt)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // Deleting first means the value takes nothing over from an earlier row; failure because it
    // was not there does not matter.
    RegDeleteValueW(key, name);
    if (text)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text->c_str()),
                       static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    if (number)
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&*number), sizeof *number);
    RegCloseKey(key);
}

// The user's state before Velto; returns its snapshot.
std::string seed(const std::string &state)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kConnectionsKey.c_str());
    // The starting point for all three connections; the branches below change only what their
    // state needs.
    const ConnectionProxy direct{PROXY_TYPE_DIRECT, L"", L"", L""};
    ConnectionProxy lan = direct, vpn = direct;
    // All four values go first, so no row inherits from the one before. "nothing" matches no
    // branch below and keeps them absent.
    setRaw(L"ProxyEnable", std::nullopt);
    setRaw(L"ProxyServer", std::nullopt);
    setRaw(L"ProxyOverride", std::nullopt);
    setRaw(L"AutoConfigURL", std::nullopt);
    if (state == "fixed proxy with bypass list") {
        setRaw(L"ProxyEnable", std::nullopt, 1);
        setRaw(L"ProxyServer", L"http=proxy.corp:3128;https=proxy.corp:3129");
        setRaw(L"ProxyOverride", L"*.corp.example;<local>");
        // The LAN entry repeats the registry values, while the VPN gets a proxy of its own. A
        // restore that copied the LAN's options to every connection would therefore be noticed.
        lan = {PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"http=proxy.corp:3128;https=proxy.corp:3129", L"*.corp.example;<local>", L""};
        vpn = {PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"vpnproxy:8080", L"", L""};
    } else if (state == "PAC") {
        setRaw(L"ProxyEnable", std::nullopt, 0);
        setRaw(L"AutoConfigURL", L"http://wpad.corp.example/proxy.pac");
        lan = {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL, L"", L"", L"http://wpad.corp.example/proxy.pac"};
    } else if (state == "automatic detection") {
        setRaw(L"ProxyEnable", std::nullopt, 0);
        lan = {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT, L"", L"", L""};
    }
    storeConnection(L"", lan);
    storeConnection(kEntries[0], vpn);
    // Dial-up stays direct in every state, so restoring must also take our proxy off a connection
    // that had none.
    storeConnection(kEntries[1], direct);
    return snapshot();
}

// While connected: exactly our values, everywhere.
bool holdsOurs()
{
    const std::wstring bypass = L"<local>;localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;"
                                L"172.21.*;172.22.*;172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;172.28.*;"
                                L"172.29.*;172.30.*;172.31.*;192.168.*";
    // AutoConfigURL has to be gone, not just empty: in the PAC state it was set, and connecting
    // must remove it.
    bool ok = LocalBypass() == bypass && holdsDword(rawValue(L"ProxyEnable"), 1)
        && holdsString(rawValue(L"ProxyServer"), L"127.0.0.1:2080") && holdsString(rawValue(L"ProxyOverride"), bypass)
        && rawValue(L"AutoConfigURL").type == REG_NONE;
    // Direct plus proxy and nothing else: flags for a PAC address or automatic detection must not
    // survive in any of the three connections.
    const ConnectionProxy ours{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"127.0.0.1:2080", bypass, L""};
    for (const std::wstring &name : std::vector<std::wstring>{L"", kEntries[0], kEntries[1]})
        ok = ok && loadConnection(name) == std::optional<ConnectionProxy>(ours);
    return ok;
}

// Child: saves into `recordPath`, connects, says so and waits to be killed.
int connectAndWait(const std::wstring &recordPath)
{
    // Exit codes 2 and 3 mean that saving or connecting failed; "connected" is then never printed
    // and the parent's readLine check fails.
    const ProxySettings settings = settingsUnderTest();
    const auto saved = settings.save();
    if (!saved)
        return 2;
    // The record is written before the first setting changes, so dying at any later point leaves
    // something to restore from. The stream is a temporary, and its destruction at the end of this
    // statement flushes and closes the file.
    std::ofstream(recordPath.c_str(), std::ios::binary) << velto::win::WideToUtf8(velto::win::EncodeSaved(*saved).c_str());
    if (settings.setServer(L"127.0.0.1:2080") != ERROR_SUCCESS || settings.setEnabled(true) != ERROR_SUCCESS)
        return 3;
    std::printf("connected\n");
    // Output to a pipe is buffered; without the flush the parent would not see the line while the
    // child sleeps.
    std::fflush(stdout);
    // Long enough for the parent to check and kill it, but limited, so a child whose parent has
    // gone ends by itself.
    Sleep(30000);
    return 0;
}

// Four states times two ways of ending give eight rows; the row text names the failing one. In
// both ways the final snapshot must equal the one seed returned.
void everyStateComesBack()
{
    for (const char *state : {"nothing", "fixed proxy with bypass list", "PAC", "automatic detection"}) {
        for (const char *way : {"disconnect", "crash then restart"}) {
            const std::string row = std::string(state) + ", " + way;
            const std::string users = seed(state);
            if (std::string(way) == "disconnect") {
                const ProxySettings settings = settingsUnderTest();
                const auto saved = settings.save();
                CHECK(saved.has_value());
                CHECK_EQ(settings.setServer(L"127.0.0.1:2080"), LSTATUS(ERROR_SUCCESS));
                CHECK_EQ(settings.setEnabled(true), LSTATUS(ERROR_SUCCESS));
                if (!holdsOurs())
                    check::fail(__FILE__, __LINE__, "not ours while connected: " + row);
                if (saved)
                    CHECK_EQ(settings.restore(*saved), LSTATUS(ERROR_SUCCESS));
            } else {
                // The connected process dies outright; the next start restores from its record.
                wchar_t folder[MAX_PATH] = {};
                GetTempPathW(MAX_PATH, folder);
                const std::wstring record = std::wstring(folder) + L"velto-test-record.txt";
                // Without this, a record from an earlier run could be decoded in place of the one
                // the child should write.
                DeleteFileW(record.c_str());
                // The path is quoted because the temp folder may contain spaces, and main expects
                // it as one argument.
                check::RunningChild child = check::startSelf(L"--connect-and-wait \"" + record + L"\"");
                // This line is also the signal to go on: the child prints it after its last write,
                // so holdsOurs does not race with it.
                CHECK(child.readLine() == "connected");
                if (!holdsOurs())
                    check::fail(__FILE__, __LINE__, "not ours while connected: " + row);
                child.terminate();
                // Opened as binary, as the child wrote it, so line endings reach DecodeSaved
                // untranslated.
                std::ifstream in(record.c_str(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const auto saved = velto::win::DecodeSaved(velto::win::Utf8ToWide(text));
                CHECK(saved.has_value());
                if (saved)
                    CHECK_EQ(settingsUnderTest().restore(*saved), LSTATUS(ERROR_SUCCESS));
                // Closed before the delete, since Windows normally refuses to delete a file that
                // the stream still holds open.
                in.close();
                DeleteFileW(record.c_str());
            }
            if (snapshot() != users)
                check::fail(__FILE__, __LINE__, "not given back: " + row + "\nwanted\n" + users + "got\n" + snapshot());
        }
    }
    // Removes the test connections only; the Internet Settings values stay as the last row left
    // them.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

void recordTextRoundTrips()
{
    SavedProxy saved;
    saved.enable = 0;
    // Tabs separate the fields of the record, so a tab, a backslash and a line break inside a
    // value must be escaped and come back unchanged.
    saved.override = L"tab\there;back\\slash;line\nbreak";
    saved.autoConfigUrl = L"";
    saved.connections = {{L"", {PROXY_TYPE_DIRECT, L"", L"", L""}},
                         {L"VPN\t\\x", {PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_DETECT, L"a:1", L"<local>", L"http://p/\\"}}};
    const auto back = velto::win::DecodeSaved(velto::win::EncodeSaved(saved));
    CHECK(back == std::optional<SavedProxy>(saved));
    // server was never set and autoConfigUrl was set to an empty text. The two must stay distinct,
    // because one is restored by removing the value and the other by writing it.
    CHECK(back && !back->server.has_value() && back->autoConfigUrl == std::optional<std::wstring>(L""));
    // Each of these must be refused as a whole: empty text, a record starting with v2, one field
    // too few, a "+x" in place of a "-", an unknown escape, and a connection that breaks off after
    // its server.
    for (const wchar_t *damaged : {L"", L"v2\t-\t-\t-\t-", L"v1\t-\t-\t-", L"v1\t+x\t-\t-\t-", L"v1\t-\t-\t-\t\\q",
                                   L"v1\t-\t-\t-\t-\tname\t1\tserver"})
        CHECK(!velto::win::DecodeSaved(damaged).has_value());
}

// WinINet's own per-connection options for the LAN (wine keeps them too): what we set reads back,
// and the saved options go back.
void lanConnectionThroughWinInet()
{
    // Changes the real LAN options, so the earlier ones are queried first and set again before the
    // test ends.
    const ConnectionApi api = velto::win::WinInetConnections();
    const auto before = api.query(L"");
    CHECK(before.has_value());
    const ConnectionProxy ours{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"127.0.0.1:2080", LocalBypass(), L""};
    CHECK(api.set(L"", ours));
    const auto now = api.query(L"");
    // Asks only for the proxy bit and the server, so further flag bits in the answer do not fail
    // the test.
    CHECK(now && (now->flags & PROXY_TYPE_PROXY) && now->server == ours.server);
    if (before)
        CHECK(api.set(L"", *before));
    const auto after = api.query(L"");
    CHECK(after && before && after->flags == before->flags && after->server == before->server);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before runAll: a child that ran the tests instead would start children of its own.
    // Requiring argc > 2 makes sure argv[2] exists.
    if (argc > 2 && std::strcmp(argv[1], "--connect-and-wait") == 0)
        return connectAndWait(velto::win::Utf8ToWide(argv[2]));
    return check::runAll("test_win_proxy_settings", {
        {"writesTheTwoValuesAndAnnounces", writesTheTwoValuesAndAnnounces},
        {"defaultsReachTheUsersKey", defaultsReachTheUsersKey},
        {"failedWriteIsReportedAndNotAnnounced", failedWriteIsReportedAndNotAnnounced},
        {"missingKeyIsCreated", missingKeyIsCreated},
        {"everyStateComesBack", everyStateComesBack},
        {"recordTextRoundTrips", recordTextRoundTrips},
        {"lanConnectionThroughWinInet", lanConnectionThroughWinInet},
    });
}

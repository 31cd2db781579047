#include "proxy_settings.h"

#include "check.h"

#include <wininet.h>

#include <cstring>
#include <vector>

using velto::win::kInternetSettingsKey;
using velto::win::ProxySettings;

namespace {

// What the registry holds, read independently of the code under test.
struct RawValue {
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

bool holdsDword(const RawValue &value, DWORD expected)
{
    DWORD got = 0;
    if (value.type != REG_DWORD || value.data.size() != sizeof got)
        return false;
    std::memcpy(&got, value.data.data(), sizeof got);
    return got == expected;
}

void writesTheTwoValuesAndAnnounces()
{
    std::vector<DWORD> notices;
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
    CHECK(!proxy.server().has_value());
    CHECK(!proxy.enabled().has_value());
    CHECK(notices.empty());
}

void missingKeyIsCreated()
{
    // A fresh profile may lack the key; "reg add" created it, so do we.
    const std::wstring subkey = L"Software\\VeltoTest\\Fresh\\Internet Settings";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
    const ProxySettings proxy(HKEY_CURRENT_USER, subkey, nullptr);
    CHECK(!proxy.enabled().has_value());
    CHECK_EQ(proxy.setEnabled(true), LSTATUS(ERROR_SUCCESS));
    CHECK(proxy.enabled() == std::optional<DWORD>(1));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

} // namespace

int main()
{
    return check::runAll("test_win_proxy_settings", {
        {"writesTheTwoValuesAndAnnounces", writesTheTwoValuesAndAnnounces},
        {"defaultsReachTheUsersKey", defaultsReachTheUsersKey},
        {"failedWriteIsReportedAndNotAnnounced", failedWriteIsReportedAndNotAnnounced},
        {"missingKeyIsCreated", missingKeyIsCreated},
    });
}

/*
 * Checks that RunAtLogin writes, reads and removes its value under a Run key and reports failures.
 * Expected values are compared with rawRunValue, which asks the registry directly, as well as with
 * the class's own command(). One test uses the user's real Run key and removes the entry again;
 * another uses a test key to show that neighbouring values survive.
 */
#include "run_at_login.h"

#include "check.h"

#include <vector>

using velto::win::RunAtLogin;

namespace {

// What the Run key holds, read without the code under test.
std::optional<std::wstring> rawRunValue(const wchar_t *subkey, const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE, size = 0;
    std::optional<std::wstring> value;
    // A value of any type but REG_SZ counts as absent.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // One zeroed element more than the stored size, so the text ends properly even if it was
        // saved without a terminator.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size) == ERROR_SUCCESS)
            value = std::wstring(data.data());
    }
    RegCloseKey(key);
    return value;
}

void writtenReadBackRemoved()
{
    // The user's own Run key of the throwaway prefix, as the program uses it.
    const RunAtLogin run;
    // The path contains a space, so it must be quoted, or Windows could take "C:\Program" for the
    // program.
    const std::wstring command =
        velto::win::RunCommand(L"C:\\Program Files\\Velto\\velto.exe", L"--tray");
    CHECK(command == L"\"C:\\Program Files\\Velto\\velto.exe\" --tray");

    CHECK_EQ(run.disable(), LSTATUS(ERROR_SUCCESS)); // nothing there yet: still fine
    CHECK(!run.command().has_value());

    CHECK_EQ(run.enable(command), LSTATUS(ERROR_SUCCESS));
    CHECK(rawRunValue(velto::win::kRunKey, L"Velto") == std::optional<std::wstring>(command));
    CHECK(run.command() == std::optional<std::wstring>(command));

    CHECK_EQ(run.disable(), LSTATUS(ERROR_SUCCESS));
    CHECK(!rawRunValue(velto::win::kRunKey, L"Velto").has_value());
    CHECK(!run.command().has_value());
    // Disabling twice must succeed as well: the wanted state is "not there", however it came
    // about.
    CHECK_EQ(run.disable(), LSTATUS(ERROR_SUCCESS));
}

void othersValuesStay()
{
    // Removing ours leaves the other programs' entries under the same key.
    const std::wstring subkey = L"Software\\VeltoTest\\Run";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
             LSTATUS(ERROR_SUCCESS));
    const wchar_t other[] = L"other.exe";
    // sizeof counts the terminator too: 10 characters, 20 bytes.
    RegSetValueExW(key, L"Other", 0, REG_SZ, reinterpret_cast<const BYTE *>(other), sizeof other);
    RegCloseKey(key);

    const RunAtLogin run(HKEY_CURRENT_USER, subkey, L"Velto");
    CHECK_EQ(run.enable(L"\"C:\\v\\velto.exe\" --tray"), LSTATUS(ERROR_SUCCESS));
    CHECK_EQ(run.disable(), LSTATUS(ERROR_SUCCESS));
    CHECK(!rawRunValue(subkey.c_str(), L"Velto").has_value());
    CHECK(rawRunValue(subkey.c_str(), L"Other") == std::optional<std::wstring>(L"other.exe"));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

void failureIsReported()
{
    // Names no open key. Unlike an absent value, which disable() accepts, this must surface as an
    // error.
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ffe1234));
    const RunAtLogin run(bogus, velto::win::kRunKey, L"Velto");
    CHECK(run.enable(L"x") != ERROR_SUCCESS);
    CHECK(run.disable() != ERROR_SUCCESS);
    CHECK(!run.command().has_value());
}

} // namespace

int main()
{
    return check::runAll("test_win_run_at_login", {
        {"writtenReadBackRemoved", writtenReadBackRemoved},
        {"othersValuesStay", othersValuesStay},
        {"failureIsReported", failureIsReported},
    });
}

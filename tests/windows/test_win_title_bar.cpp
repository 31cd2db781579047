#include "title_bar.h"

#include "check.h"

#include <optional>
#include <vector>

using namespace velto::win;

namespace {

const std::wstring kTestKey = L"Software\\VeltoTest\\Personalize";

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};

void readsTheThemeValue()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
    CHECK(!ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey).has_value());

    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr), LSTATUS(ERROR_SUCCESS));
    for (DWORD value : {DWORD(0), DWORD(1)}) {
        RegSetValueExW(key, kAppsUseLightTheme, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
        CHECK(ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey) == std::optional<DWORD>(value));
    }
    // A value of the wrong type is as good as none.
    const wchar_t text[] = L"0";
    RegSetValueExW(key, kAppsUseLightTheme, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    CHECK(!ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey).has_value());
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

void appliesAttributeTwentyFromTheValue()
{
    struct Row {
        const char *name;
        std::optional<DWORD> value;
        HRESULT setterResult;
        bool expectCall;
        BOOL expectDark;
        bool expectResult;
    };
    const Row rows[] = {
        {"dark mode", DWORD(0), S_OK, true, TRUE, true},
        {"light mode", DWORD(1), S_OK, true, FALSE, true},
        {"any other value is light", DWORD(7), S_OK, true, FALSE, true},
        {"unread value changes nothing", std::nullopt, S_OK, false, FALSE, false},
        {"system refuses", DWORD(0), E_INVALIDARG, true, TRUE, false},
    };
    const HWND fakeWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));
    for (const Row &row : rows) {
        std::vector<AttributeCall> calls;
        const bool result = ApplyTitleBarTheme(fakeWindow, row.value,
            [&calls, &row](HWND window, DWORD attribute, const void *data, DWORD size) {
                calls.push_back({window, attribute, *static_cast<const BOOL *>(data), size});
                return row.setterResult;
            });
        bool ok = result == row.expectResult && calls.size() == (row.expectCall ? 1u : 0u);
        if (ok && row.expectCall) {
            const AttributeCall &call = calls.front();
            ok = call.window == fakeWindow && call.attribute == 20 && call.size == 4
                && call.value == row.expectDark;
        }
        if (!ok)
            check::fail(__FILE__, __LINE__, std::string("row ") + row.name);
    }
}

void themeChangeMessages()
{
    static wchar_t colourSet[] = L"ImmersiveColorSet";
    static wchar_t policy[] = L"Policy";
    CHECK(IsThemeChangeMessage(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0));
    CHECK(IsThemeChangeMessage(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colourSet)));
    CHECK(!IsThemeChangeMessage(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy)));
    CHECK(!IsThemeChangeMessage(WM_SETTINGCHANGE, 0, 0));
    CHECK(!IsThemeChangeMessage(WM_SIZE, 0, 0));
}

void realWindowTakesTheUsersValue()
{
    // The user's own key (in the wine prefix): dark mode on, then a real window.
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr), LSTATUS(ERROR_SUCCESS));
    const DWORD dark = 0;
    RegSetValueExW(key, kAppsUseLightTheme, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dark), sizeof dark);
    RegCloseKey(key);
    CHECK(ReadAppsUseLightTheme() == std::optional<DWORD>(0));

    HWND window = CreateWindowExW(0, L"STATIC", L"velto", WS_OVERLAPPEDWINDOW, 10, 10, 1280, 720,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    CHECK(window != nullptr);
    if (window) {
        CHECK(ApplyTitleBarTheme(window));
        DestroyWindow(window);
    }
}

} // namespace

int main()
{
    return check::runAll("test_win_title_bar", {
        {"readsTheThemeValue", readsTheThemeValue},
        {"appliesAttributeTwentyFromTheValue", appliesAttributeTwentyFromTheValue},
        {"themeChangeMessages", themeChangeMessages},
        {"realWindowTakesTheUsersValue", realWindowTakesTheUsersValue},
    });
}

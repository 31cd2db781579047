/*
 * Checks how the title bar follows the Windows light or dark setting: reading the registry value,
 * turning it into a window attribute, and recognising the messages that announce a change. The
 * attribute logic runs against a recording callback, so refusals by older systems can be played
 * through on any machine. The last test joins the parts with the user's own key and a real window.
 */
#include "title_bar.h"

#include "check.h"

#include <optional>
#include <vector>

using namespace velto::win;

namespace {

const std::wstring kTestKey = L"Software\\VeltoTest\\Personalize";

// One recorded call. It keeps the BOOL itself and not the pointer handed to the callback, so it
// can be compared after ApplyTitleBarTheme has returned.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};

void readsTheThemeValue()
{
    // The first check needs the key to be absent, so leftovers of an earlier run go first.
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
    // Writes over the same name, so the DWORD from the loop is replaced and only the text "0" is
    // there to be found.
    RegSetValueExW(key, kAppsUseLightTheme, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    CHECK(!ReadAppsUseLightTheme(HKEY_CURRENT_USER, kTestKey).has_value());
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VeltoTest");
}

void appliesAttributeTwentyThenNineteen()
{
    struct Row {
        const char *name;
        std::optional<DWORD> value;
        std::vector<DWORD> accepted;      // attributes the system takes
        std::vector<DWORD> expectCalls;   // attributes asked, in order
        BOOL expectDark;
        bool expectResult;
    };
    // 0 means dark and any other value light. Attribute 20 is tried first and 19 only after a
    // refusal; with no value read, no call is made and the result is false.
    const Row rows[] = {
        {"dark mode", DWORD(0), {19, 20}, {20}, TRUE, true},
        {"light mode", DWORD(1), {19, 20}, {20}, FALSE, true},
        {"any other value is light", DWORD(7), {19, 20}, {20}, FALSE, true},
        {"unread value changes nothing", std::nullopt, {19, 20}, {}, FALSE, false},
        {"older Windows 10 takes 19", DWORD(0), {19}, {20, 19}, TRUE, true},
        {"system refuses both", DWORD(0), {}, {20, 19}, TRUE, false},
    };
    // Not a real window. That is fine here because the callback only records the handle and
    // compares nothing with the system.
    const HWND fakeWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234));
    for (const Row &row : rows) {
        std::vector<AttributeCall> calls;
        const bool result = ApplyTitleBarTheme(fakeWindow, row.value,
            [&calls, &row](HWND window, DWORD attribute, const void *data, DWORD size) {
                // Recorded before the answer is chosen, so refused attempts count too. With {19}
                // accepted, 20 gets E_INVALIDARG, 19 gets S_OK, and calls holds both in that
                // order.
                calls.push_back({window, attribute, *static_cast<const BOOL *>(data), size});
                for (const DWORD accepted : row.accepted)
                    if (accepted == attribute)
                        return S_OK;
                return E_INVALIDARG;
            });
        // The lengths are compared first; the loop indexes expectCalls by the position in calls
        // and relies on them being equal.
        bool ok = result == row.expectResult && calls.size() == row.expectCalls.size();
        for (size_t i = 0; ok && i < calls.size(); ++i) {
            const AttributeCall &call = calls[i];
            // The attribute is passed as a four-byte BOOL. In the row without calls the loop does
            // not run, so its expectDark is never looked at.
            ok = call.window == fakeWindow && call.attribute == row.expectCalls[i] && call.size == 4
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
    // WM_SETTINGCHANGE carries the name of the changed area as a string pointer in lParam, so only
    // this name counts as a theme change.
    CHECK(IsThemeChangeMessage(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(colourSet)));
    CHECK(!IsThemeChangeMessage(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(policy)));
    // lParam may be null for this message; that must answer false without being read as a string.
    CHECK(!IsThemeChangeMessage(WM_SETTINGCHANGE, 0, 0));
    CHECK(!IsThemeChangeMessage(WM_SIZE, 0, 0));
}

void realWindowTakesTheUsersValue()
{
    // The user's own key (in the wine prefix): dark mode on, then a real window.
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                             &key, nullptr), LSTATUS(ERROR_SUCCESS));
    // Stays in the user's key after the test; ApplyTitleBarTheme(window) below is called without a
    // value and depends on it.
    const DWORD dark = 0;
    RegSetValueExW(key, kAppsUseLightTheme, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dark), sizeof dark);
    RegCloseKey(key);
    CHECK(ReadAppsUseLightTheme() == std::optional<DWORD>(0));

    // STATIC is a class the system registers itself, so no window class is needed. Without
    // WS_VISIBLE the window never appears on screen.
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
        {"appliesAttributeTwentyThenNineteen", appliesAttributeTwentyThenNineteen},
        {"themeChangeMessages", themeChangeMessages},
        {"realWindowTakesTheUsersValue", realWindowTakesTheUsersValue},
    });
}

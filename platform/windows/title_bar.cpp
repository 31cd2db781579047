/*
 * Turns the user's light or dark app setting into a window attribute. The one-argument
 * ApplyTitleBarTheme reads the registry value and hands it, with the real DWM call, to the
 * three-argument form, which holds the decision and takes any setter.
 */
#include "title_bar.h"

#include "registry.h"

#include <dwmapi.h>

#include <cwchar>

namespace velto::win {

std::optional<DWORD> ReadAppsUseLightTheme(HKEY root, const std::wstring &subkey)
{
    return ReadDword(root, subkey, kAppsUseLightTheme);
}

bool ApplyTitleBarTheme(HWND window, std::optional<DWORD> appsUseLightTheme,
                        const WindowAttributeSetter &setter)
{
    if (!window || !appsUseLightTheme || !setter)
        return false;
    // The setting says "light", the attribute says "dark", so the sense is reversed: 0 gives TRUE,
    // 1 or any other number gives FALSE.
    const BOOL dark = *appsUseLightTheme == 0 ? TRUE : FALSE;
    // The second attribute is tried only when the first call fails, as || stops at the first
    // success.
    return SUCCEEDED(setter(window, kDarkTitleBarAttribute, &dark, sizeof dark))
        || SUCCEEDED(setter(window, kDarkTitleBarAttributeBefore20H1, &dark, sizeof dark));
}

bool ApplyTitleBarTheme(HWND window)
{
    return ApplyTitleBarTheme(window, ReadAppsUseLightTheme(),
                              [](HWND hwnd, DWORD attribute, const void *data, DWORD size) {
                                  return DwmSetWindowAttribute(hwnd, attribute, data, size);
                              });
}

bool IsThemeChangeMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // This message may come with a zero lParam, which must not reach wcscmp.
    if (message == WM_SETTINGCHANGE && lParam) {
        const auto *area = reinterpret_cast<const wchar_t *>(lParam);
        return std::wcscmp(area, L"ImmersiveColorSet") == 0;
    }
    return false;
}

} // namespace velto::win

#pragma once

// The title bar follows the user's app mode: dark when "AppsUseLightTheme" is 0. Windows draws the
// caption itself, so a dark window would otherwise sit under a white bar.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace velto::win {

inline constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name. Windows 10 before build 18985
// knew the same switch as attribute 19.
inline constexpr DWORD kDarkTitleBarAttribute = 20;
inline constexpr DWORD kDarkTitleBarAttributeBefore20H1 = 19;

std::optional<DWORD> ReadAppsUseLightTheme(HKEY root = HKEY_CURRENT_USER,
                                           const std::wstring &subkey = kPersonalizeKey);

using WindowAttributeSetter = std::function<HRESULT(HWND, DWORD attribute, const void *data, DWORD size)>;

// Sets the dark title bar attribute (a 4-byte boolean) to value == 0, as attribute 20, or 19 where
// the system refuses 20. An unread value changes nothing and gives false; otherwise the result
// says whether the system took one of them.
bool ApplyTitleBarTheme(HWND window, std::optional<DWORD> appsUseLightTheme,
                        const WindowAttributeSetter &setter);

// Reads the user's value and applies it with DwmSetWindowAttribute.
bool ApplyTitleBarTheme(HWND window);

// Messages after which the value must be read again: a colorization change, or a settings change
// that names the colour set (the light/dark switch).
bool IsThemeChangeMessage(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace velto::win

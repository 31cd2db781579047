// velto_probe: answers questions about the per-user proxy values and the velto window, one line
// in, one line out, for as long as its input stays open. The end-to-end test under wine keeps one
// running instead of starting `reg` for every look: a look then takes microseconds, and no extra
// program starts while the app runs.
//
//   get NAME   "dword N", "sz TEXT" or "none" for NAME under HKCU\...\Internet Settings
//   close      asks the window titled "velto" to close (WM_CLOSE): "ok" or "none"
//   warm       touches the desktop and the font list, as any program with a window does, so
//              that wine's one-time set-up of a new prefix is not counted as the app's start-up
//   announce   what InternetSetOptionW answers to the two notices Velto sends after each write:
//              "settings_changed=<0|1> refresh=<0|1>" (recorded, to see where wine differs)
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string narrow(const std::wstring &text)
{
    std::string out;
    for (const wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string value(const std::string &name)
{
    const std::wstring wide(name.begin(), name.end());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "none";
    DWORD type = 0;
    DWORD size = 0;
    std::string answer = "none";
    if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size)
            == ERROR_SUCCESS) {
            if (type == REG_DWORD && size == sizeof(DWORD))
                answer = "dword " + std::to_string(*reinterpret_cast<const DWORD *>(buffer.data()));
            else if (type == REG_SZ)
                answer = "sz " + narrow(buffer.c_str());
            else
                answer = "other";
        }
    }
    RegCloseKey(key);
    return answer;
}

} // namespace

int main()
{
    char line[512];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string request(line);
        while (!request.empty() && (request.back() == '\n' || request.back() == '\r'))
            request.pop_back();
        std::string answer = "unknown";
        if (request.rfind("get ", 0) == 0) {
            answer = value(request.substr(4));
        } else if (request == "warm") {
            const HDC screen = GetDC(GetDesktopWindow());
            LOGFONTW font{};
            font.lfHeight = -16;
            font.lfCharSet = DEFAULT_CHARSET;
            const HFONT handle = CreateFontIndirectW(&font);
            const HGDIOBJ previous = SelectObject(screen, handle);
            TEXTMETRICW metrics{};
            const bool ok = GetTextMetricsW(screen, &metrics) != FALSE;
            SelectObject(screen, previous);
            DeleteObject(handle);
            ReleaseDC(GetDesktopWindow(), screen);
            answer = ok ? "ok" : "failed";
        } else if (request == "announce") {
            const bool changed = InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0) != FALSE;
            const bool refresh = InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0) != FALSE;
            answer = std::string("settings_changed=") + (changed ? "1" : "0") + " refresh=" + (refresh ? "1" : "0");
        } else if (request == "close") {
            const HWND window = FindWindowW(nullptr, L"velto");
            answer = window && PostMessageW(window, WM_CLOSE, 0, 0) ? "ok" : "none";
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}

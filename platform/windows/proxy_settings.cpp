#include "proxy_settings.h"

#include "registry.h"

#include <wininet.h>

namespace velto::win {

bool InternetNotify(DWORD option)
{
    return InternetSetOptionW(nullptr, option, nullptr, 0) != FALSE;
}

ProxySettings::ProxySettings()
    : ProxySettings(HKEY_CURRENT_USER, kInternetSettingsKey, [](DWORD option) { InternetNotify(option); })
{
}

ProxySettings::ProxySettings(HKEY root, std::wstring subkey, Notifier notifier)
    : m_root(root), m_subkey(std::move(subkey)), m_notifier(std::move(notifier))
{
}

LSTATUS ProxySettings::setServer(const std::wstring &hostPort) const
{
    const LSTATUS status = WriteString(m_root, m_subkey, L"ProxyServer", hostPort);
    if (status == ERROR_SUCCESS)
        announce();
    return status;
}

LSTATUS ProxySettings::setEnabled(bool on) const
{
    const LSTATUS status = WriteDword(m_root, m_subkey, L"ProxyEnable", on ? 1u : 0u);
    if (status == ERROR_SUCCESS)
        announce();
    return status;
}

std::optional<std::wstring> ProxySettings::server() const
{
    return ReadString(m_root, m_subkey, L"ProxyServer");
}

std::optional<DWORD> ProxySettings::enabled() const
{
    return ReadDword(m_root, m_subkey, L"ProxyEnable");
}

void ProxySettings::announce() const
{
    // The announcement is advice to other programs; the value is written either way, so a
    // refused notice is not a failed write.
    if (!m_notifier)
        return;
    m_notifier(INTERNET_OPTION_SETTINGS_CHANGED);
    m_notifier(INTERNET_OPTION_REFRESH);
}

} // namespace velto::win

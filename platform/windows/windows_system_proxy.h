#pragma once

// The Windows backend of SystemProxy: the per-user Internet Settings, written with the registry
// API and announced to running programs (see proxy_settings.h).

#include "system_proxy.h"
#include "proxy_settings.h"

namespace velto {

class WindowsSystemProxy final : public SystemProxy {
public:
    WindowsSystemProxy() = default; // HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings
    explicit WindowsSystemProxy(win::ProxySettings settings) : m_settings(std::move(settings)) {}

    // Both throw std::runtime_error with the system's description when the value cannot be written.
    QCoro::Task<> setServer(QString hostPort) override;
    QCoro::Task<> setEnabled(bool on) override;

private:
    win::ProxySettings m_settings;
};

} // namespace velto

#pragma once

// The Windows backend of SystemProxy: the per-user Internet Settings and the connections' own
// proxy options, saved and given back exactly, announced to running programs (see
// proxy_settings.h).

#include "system_proxy.h"
#include "proxy_settings.h"

namespace velto {

class WindowsSystemProxy final : public SystemProxy {
public:
    WindowsSystemProxy() = default; // HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings
    explicit WindowsSystemProxy(win::ProxySettings settings) : m_settings(std::move(settings)) {}

    // Each throws std::runtime_error with the system's description when a value cannot be
    // read or written.
    QCoro::Task<> setServer(QString hostPort) override;
    QCoro::Task<> setEnabled(bool on) override;
    QCoro::Task<QJsonObject> save() override;
    QCoro::Task<> restore(QJsonObject saved) override;

private:
    win::ProxySettings m_settings;
};

} // namespace velto

#pragma once

#include "child_process.h"
#include "system_proxy.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace velto::test {

// A system-proxy backend that writes nothing: it records each write as the Windows value it stands
// for ("ProxyServer=127.0.0.1:2080", "ProxyEnable=1", "ProxyEnable=0"), can be told to fail, and
// can take its time like a slow tool.
class RecordingProxy : public SystemProxy {
public:
    struct Log {
        QStringList writes;
        bool fail = false;
        std::chrono::milliseconds delay{0};
    };

    explicit RecordingProxy(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    QCoro::Task<> setServer(QString hostPort) override
    {
        co_await write(QStringLiteral("ProxyServer=") + hostPort);
    }
    QCoro::Task<> setEnabled(bool on) override
    {
        co_await write(on ? QStringLiteral("ProxyEnable=1") : QStringLiteral("ProxyEnable=0"));
    }

private:
    QCoro::Task<> write(QString entry)
    {
        auto log = m_log;
        if (log->delay.count() > 0)
            co_await velto::sleepFor(log->delay);
        if (log->fail)
            throw std::runtime_error("proxy setting could not be written");
        log->writes.append(entry);
    }

    std::shared_ptr<Log> m_log;
};

} // namespace velto::test

#pragma once

#include "child_process.h"
#include "system_proxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace velto::test {

// A system-proxy backend that writes nothing: it records each write as the Windows value it stands
// for ("ProxyServer=127.0.0.1:2080", "ProxyEnable=1", "ProxyEnable=0") and each restore as
// "Restore=" with the values handed back, answers save() with `user`, can be told to fail its writes, and
// can take its time like a slow tool.
class RecordingProxy : public SystemProxy {
public:
    struct Log {
        QStringList writes;
        QJsonObject user{{QStringLiteral("kind"), QStringLiteral("recording")}, {QStringLiteral("ProxyEnable"), 0}};
        int saves = 0;
        bool failWrites = false;
        std::chrono::milliseconds delay{0};
    };

    static QString restored(const QJsonObject &saved)
    {
        return QStringLiteral("Restore=") + QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    }

    explicit RecordingProxy(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    QCoro::Task<> setServer(QString hostPort) override
    {
        co_await write(QStringLiteral("ProxyServer=") + hostPort);
    }
    QCoro::Task<> setEnabled(bool on) override
    {
        co_await write(on ? QStringLiteral("ProxyEnable=1") : QStringLiteral("ProxyEnable=0"));
    }

    QCoro::Task<QJsonObject> save() override
    {
        auto log = m_log;
        if (log->delay.count() > 0)
            co_await velto::sleepFor(log->delay);
        ++log->saves;
        QJsonObject user = log->user; // QCoro 0.8 moves from what co_return names
        co_return user;
    }
    QCoro::Task<> restore(QJsonObject saved) override
    {
        co_await write(restored(saved));
    }

private:
    QCoro::Task<> write(QString entry)
    {
        auto log = m_log;
        if (log->delay.count() > 0)
            co_await velto::sleepFor(log->delay);
        if (log->failWrites)
            throw std::runtime_error("proxy setting could not be written");
        log->writes.append(entry);
    }

    std::shared_ptr<Log> m_log;
};

} // namespace velto::test

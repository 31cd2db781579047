#include "linux_system_proxy.h"

#include "child_process.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace velto {

namespace {

struct HostPort {
    QString host;
    QString port;
};

HostPort splitHostPort(const QString &hostPort)
{
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        throw std::invalid_argument("proxy address without port");
    return {hostPort.left(colon), hostPort.mid(colon + 1)};
}

QCoro::Task<> runTool(QString program, QStringList arguments, std::chrono::milliseconds deadline)
{
    const RunResult result = co_await runProgram(program, arguments, deadline);
    if (!result.started)
        throw std::runtime_error(QStringLiteral("%1 could not be started").arg(program).toStdString());
    if (!result.finished)
        throw std::runtime_error(QStringLiteral("%1 did not finish in time").arg(program).toStdString());
    if (result.crashed || result.exitCode != 0)
        throw std::runtime_error(QStringLiteral("%1 could not write the proxy setting").arg(program).toStdString());
}

// GVariant text of a string, for `gsettings set`.
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

GnomeSystemProxy::GnomeSystemProxy(QString gsettings, std::chrono::milliseconds deadline)
    : m_gsettings(std::move(gsettings)), m_deadline(deadline)
{
}

QCoro::Task<> GnomeSystemProxy::set(QStringList arguments)
{
    arguments.prepend(QStringLiteral("set"));
    co_await runTool(m_gsettings, arguments, m_deadline);
}

QCoro::Task<> GnomeSystemProxy::setServer(QString hostPort)
{
    const HostPort address = splitHostPort(hostPort);
    const QStringList schemas{QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("org.gnome.system.proxy.https"),
                              QStringLiteral("org.gnome.system.proxy.socks")};
    for (const QString &schema : schemas) {
        const QStringList host{schema, QStringLiteral("host"), quoted(address.host)};
        co_await set(host);
        const QStringList port{schema, QStringLiteral("port"), address.port};
        co_await set(port);
    }
}

QCoro::Task<> GnomeSystemProxy::setEnabled(bool on)
{
    const QStringList mode{QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                           quoted(on ? QStringLiteral("manual") : QStringLiteral("none"))};
    co_await set(mode);
}

KdeSystemProxy::KdeSystemProxy(QString kwriteconfig, QString dbusSend, std::chrono::milliseconds deadline)
    : m_kwriteconfig(std::move(kwriteconfig)), m_dbusSend(std::move(dbusSend)), m_deadline(deadline)
{
}

QCoro::Task<> KdeSystemProxy::write(QString key, QString value)
{
    const QStringList arguments{QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                QStringLiteral("Proxy Settings"), QStringLiteral("--key"), key, value};
    co_await runTool(m_kwriteconfig, arguments, m_deadline);
}

QCoro::Task<> KdeSystemProxy::setServer(QString hostPort)
{
    const HostPort address = splitHostPort(hostPort);
    // KDE writes "scheme://host port".
    const QString http = QStringLiteral("http://%1 %2").arg(address.host, address.port);
    co_await write(QStringLiteral("httpProxy"), http);
    co_await write(QStringLiteral("httpsProxy"), http);
    co_await write(QStringLiteral("socksProxy"), QStringLiteral("socks://%1 %2").arg(address.host, address.port));
}

QCoro::Task<> KdeSystemProxy::setEnabled(bool on)
{
    // ProxyType 1 is "use manually specified proxy", 0 is "no proxy".
    co_await write(QStringLiteral("ProxyType"), on ? QStringLiteral("1") : QStringLiteral("0"));
    co_await notify();
}

QCoro::Task<> KdeSystemProxy::notify()
{
    if (m_dbusSend.isEmpty())
        co_return;
    // Running KIO programs re-read kioslaverc on this signal (KF5 and KF6 names). The setting is
    // already written; a missing session bus only means programs see it at their next start.
    const QStringList members{QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"),
                              QStringLiteral("org.kde.KIO.Scheduler.reparseConfiguration")};
    for (const QString &member : members) {
        const QStringList arguments{QStringLiteral("--session"), QStringLiteral("--type=signal"),
                                    QStringLiteral("/KIO/Scheduler"), member, QStringLiteral("string:")};
        co_await runProgram(m_dbusSend, arguments, m_deadline);
    }
}

std::unique_ptr<SystemProxy> makeLinuxSystemProxy(const QString &currentDesktop, const QStringList &searchDirs)
{
    QStringList dirs;
    for (const QString &dir : searchDirs) {
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    }
    if (dirs.isEmpty())
        return nullptr;
    const auto find = [&dirs](const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name), dirs); };

    const QStringList desktops = currentDesktop.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("kde"))) {
        QString tool = find("kwriteconfig6");
        if (tool.isEmpty())
            tool = find("kwriteconfig5");
        if (!tool.isEmpty())
            return std::make_unique<KdeSystemProxy>(tool, find("dbus-send"));
    }
    static const QStringList gnomeLike{QStringLiteral("gnome"), QStringLiteral("unity"), QStringLiteral("x-cinnamon"),
                                       QStringLiteral("cinnamon"), QStringLiteral("budgie"), QStringLiteral("pantheon")};
    for (const QString &desktop : desktops) {
        if (gnomeLike.contains(desktop)) {
            const QString tool = find("gsettings");
            return tool.isEmpty() ? nullptr : std::make_unique<GnomeSystemProxy>(tool);
        }
    }
    return nullptr;
}

} // namespace velto

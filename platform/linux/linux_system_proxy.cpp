#include "linux_system_proxy.h"

#include "child_process.h"

#include <QDir>
#include <QStandardPaths>

#include <exception>
#include <stdexcept>
#include <vector>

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

// A value as a tool prints it, one line; throws like runTool.
QCoro::Task<QString> readTool(QString program, QStringList arguments, std::chrono::milliseconds deadline)
{
    const RunResult result = co_await runProgram(program, arguments, deadline, true);
    if (!result.started)
        throw std::runtime_error(QStringLiteral("%1 could not be started").arg(program).toStdString());
    if (!result.finished)
        throw std::runtime_error(QStringLiteral("%1 did not finish in time").arg(program).toStdString());
    // A value cut at the capture limit could never be written back.
    if (result.crashed || result.exitCode != 0 || result.output.size() >= 4096)
        throw std::runtime_error(QStringLiteral("%1 could not read the proxy setting").arg(program).toStdString());
    QByteArray line = result.output;
    if (line.endsWith('\n'))
        line.chop(1);
    co_return QString::fromUtf8(line);
}

// GVariant text of a string, for `gsettings set`.
QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

const QString kKind = QStringLiteral("kind");

// Every GNOME setting that connecting changes, or that decides whether programs use the proxy;
// restored in this order, the mode last, so that no program sees a half-restored mix.
const QList<QPair<QString, QString>> &gnomeKeys()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.https"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("host")},
        {QStringLiteral("org.gnome.system.proxy.socks"), QStringLiteral("port")},
        {QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts")},
        {QStringLiteral("org.gnome.system.proxy"), QStringLiteral("autoconfig-url")},
        {QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")},
    };
    return keys;
}

// KDE's [Proxy Settings] entries that decide the proxy; ProxyType last for the same reason.
const QStringList &kdeKeys()
{
    static const QStringList keys{QStringLiteral("httpProxy"),         QStringLiteral("httpsProxy"),
                                  QStringLiteral("socksProxy"),        QStringLiteral("NoProxyFor"),
                                  QStringLiteral("ReversedException"), QStringLiteral("Proxy Config Script"),
                                  QStringLiteral("ProxyType")};
    return keys;
}

} // namespace

QStringList gnomeBypass()
{
    return {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1"), QStringLiteral("10.0.0.0/8"),
            QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16")};
}

GnomeSystemProxy::GnomeSystemProxy(QString gsettings, std::chrono::milliseconds deadline)
    : m_gsettings(std::move(gsettings)), m_deadline(deadline)
{
}

QCoro::Task<> GnomeSystemProxy::set(QStringList arguments)
{
    arguments.prepend(QStringLiteral("set"));
    co_await runTool(m_gsettings, arguments, m_deadline);
}

QCoro::Task<> GnomeSystemProxy::setAll(QList<QStringList> writes)
{
    // dconf takes each key on its own: the tools run side by side, which keeps quitting short.
    std::vector<QCoro::Task<>> running;
    for (const QStringList &arguments : writes)
        running.push_back(set(arguments));
    std::exception_ptr failure;
    for (QCoro::Task<> &write : running) {
        try {
            co_await std::move(write);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> GnomeSystemProxy::setServer(QString hostPort)
{
    const HostPort address = splitHostPort(hostPort);
    const QStringList schemas{QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("org.gnome.system.proxy.https"),
                              QStringLiteral("org.gnome.system.proxy.socks")};
    QList<QStringList> writes;
    for (const QString &schema : schemas) {
        writes.append({schema, QStringLiteral("host"), quoted(address.host)});
        writes.append({schema, QStringLiteral("port"), address.port});
    }
    co_await setAll(writes);
}

QCoro::Task<> GnomeSystemProxy::setEnabled(bool on)
{
    if (on) {
        QStringList hosts;
        for (const QString &host : gnomeBypass())
            hosts << quoted(host);
        const QStringList ignore{QStringLiteral("org.gnome.system.proxy"), QStringLiteral("ignore-hosts"),
                                 QLatin1Char('[') + hosts.join(QStringLiteral(", ")) + QLatin1Char(']')};
        co_await set(ignore);
    }
    // "manual" also sets aside a PAC address and automatic detection: they apply in "auto" only.
    const QStringList mode{QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                           quoted(on ? QStringLiteral("manual") : QStringLiteral("none"))};
    co_await set(mode);
}

QCoro::Task<QJsonObject> GnomeSystemProxy::save()
{
    QJsonObject saved{{kKind, QStringLiteral("gnome")}};
    for (const auto &[schema, key] : gnomeKeys()) {
        // The value in GVariant text, exactly as `gsettings set` takes it back.
        const QStringList arguments{QStringLiteral("get"), schema, key};
        saved.insert(schema + QLatin1Char(' ') + key, co_await readTool(m_gsettings, arguments, m_deadline));
    }
    co_return saved;
}

QCoro::Task<> GnomeSystemProxy::restore(QJsonObject saved)
{
    if (saved.value(kKind).toString() != QLatin1String("gnome")) {
        co_await setEnabled(false);
        co_return;
    }
    // Every key but the mode at once, then the mode.
    QList<QStringList> writes;
    for (const auto &[schema, key] : gnomeKeys()) {
        const QJsonValue value = saved.value(schema + QLatin1Char(' ') + key);
        if (value.isString())
            writes.append({schema, key, value.toString()});
    }
    const bool modeLast = !writes.isEmpty() && writes.last().value(1) == QLatin1String("mode");
    const QStringList mode = modeLast ? writes.takeLast() : QStringList();
    co_await setAll(writes);
    if (modeLast)
        co_await set(mode);
}

KdeSystemProxy::KdeSystemProxy(QString kwriteconfig, QString kreadconfig, QString dbusSend, std::chrono::milliseconds deadline)
    : m_kwriteconfig(std::move(kwriteconfig)), m_kreadconfig(std::move(kreadconfig)), m_dbusSend(std::move(dbusSend)),
      m_deadline(deadline)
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
    if (on) {
        co_await write(QStringLiteral("NoProxyFor"), gnomeBypass().join(QLatin1Char(',')));
        // Otherwise the list would name the only hosts that go through the proxy.
        co_await write(QStringLiteral("ReversedException"), QStringLiteral("false"));
    }
    // ProxyType 1 is "use manually specified proxy", 0 is "no proxy"; 2 (PAC) and 3 (automatic
    // detection) are left behind by 1.
    co_await write(QStringLiteral("ProxyType"), on ? QStringLiteral("1") : QStringLiteral("0"));
    co_await notify();
}

QCoro::Task<QJsonObject> KdeSystemProxy::save()
{
    QJsonObject saved{{kKind, QStringLiteral("kde")}};
    for (const QString &key : kdeKeys()) {
        // A missing entry reads as empty, and an empty one means the same to KIO.
        const QStringList arguments{QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                                    QStringLiteral("Proxy Settings"), QStringLiteral("--key"), key};
        saved.insert(key, co_await readTool(m_kreadconfig, arguments, m_deadline));
    }
    co_return saved;
}

QCoro::Task<> KdeSystemProxy::restore(QJsonObject saved)
{
    if (saved.value(kKind).toString() != QLatin1String("kde")) {
        co_await setEnabled(false);
        co_return;
    }
    for (const QString &key : kdeKeys()) {
        const QJsonValue value = saved.value(key);
        if (value.isString())
            co_await write(key, value.toString());
    }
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
        // Writer and reader of one KDE generation: without the reader the user's values could
        // not be saved.
        for (const char *generation : {"6", "5"}) {
            const QString writer = find((QByteArray("kwriteconfig") + generation).constData());
            const QString reader = find((QByteArray("kreadconfig") + generation).constData());
            if (!writer.isEmpty() && !reader.isEmpty())
                return std::make_unique<KdeSystemProxy>(writer, reader, find("dbus-send"));
        }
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

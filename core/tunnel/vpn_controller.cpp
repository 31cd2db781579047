#include "vpn_controller.h"

#include "child_process.h"
#include "core_version_query.h"
#include "errors.h"
#include "messages.h"
#include "sub_service.h"
#include "system_proxy.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velto {

namespace {

const QString kProxyAddress = QStringLiteral("127.0.0.1:2080");

// Thrown inside a connect that a shutdown or a disconnect overtook; it ends the connect without a
// state change.
struct Closing {};
// Thrown inside a connect whose core stopped while the proxy was being switched on; the exit
// watcher has already shown it.
struct CoreStopped {};

std::runtime_error fileError(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

// The record beside the store: the user's own proxy values, saved before our first change. It
// exists for as long as the setting may hold ours, so a start after a crash knows what to give
// back. An empty object stands for a record without values (an older Velto's bare marker).
std::optional<QJsonObject> readRecord(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20));
    return document.object().value(QLatin1String("saved")).toObject();
}

// Atomic and the user's alone (the values may name a company proxy); throws when it cannot be
// written, and then nothing may be changed.
void writeRecord(const QString &path, const QJsonObject &saved)
{
    if (path.isEmpty())
        return;
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String("saved"), saved}}).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly))
        throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    file.setPermissions(ownerOnly);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    QFile::setPermissions(path, ownerOnly);
}

// Gives the user's values back and removes the record; without a record the setting holds
// nothing of ours and stays as it is. Throws when the backend could not write; the record then
// stays for the next try.
QCoro::Task<> giveBack(std::shared_ptr<SystemProxy> proxy, QString recordPath, std::optional<QJsonObject> saved)
{
    if (!saved)
        saved = readRecord(recordPath);
    if (!saved)
        co_return;
    if (proxy) {
        if (saved->isEmpty())
            co_await proxy->setEnabled(false);
        else
            co_await proxy->restore(*saved);
    }
    if (!recordPath.isEmpty())
        QFile::remove(recordPath);
}

} // namespace

VpnController::VpnController(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

VpnController::~VpnController()
{
    m_closing = true;
    const auto children = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : children) {
        process->disconnect(this);
        reapChild(*process);
    }
}

QString VpnController::configPath() const
{
    return QDir(m_options.workDir).filePath(QStringLiteral("config.json"));
}

void VpnController::set(VpnState state, const QString &message)
{
    m_state = state;
    m_message = message;
    emit changed();
}

QCoro::Task<> VpnController::toggle()
{
    if (m_state == VpnState::Connecting)
        co_return;
    if (m_state == VpnState::Connected)
        co_await disconnect();
    else
        co_await connect();
}

QCoro::Task<> VpnController::connect()
{
    QPointer<VpnController> self(this);
    const int run = ++m_run;
    set(VpnState::Connecting);
    try {
        Loader loader = m_options.loader;
        ServerList servers = co_await loader();
        if (!self || overtaken(run))
            co_return;
        const std::size_t count = servers.size();
        co_await startCore(std::move(servers), run);
        if (!self || overtaken(run))
            co_return;
        set(VpnState::Connected, QString::number(count) + messages::serversSuffix);
    } catch (const Closing &) {
        co_return;
    } catch (const CoreStopped &) {
        co_return;
    } catch (const std::exception &error) {
        if (self && !overtaken(run))
            set(VpnState::Error, errorText(error));
    }
}

QCoro::Task<> VpnController::disconnect()
{
    QPointer<VpnController> self(this);
    ++m_stopping;
    ++m_run; // a connect under way ends at its next step
    std::exception_ptr failure;
    try {
        co_await stopCore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        set(VpnState::Disconnected);
        --m_stopping;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void VpnController::prepareWorkDir() const
{
    const QString dir = QFileInfo(configPath()).absolutePath();
    if (m_options.makePrivateFolder)
        m_options.makePrivateFolder(dir);
    else if (!QDir().mkpath(dir))
        throw fileError(QStringLiteral("Cannot create folder '%1'").arg(dir));
#ifdef Q_OS_UNIX
    // config.json holds server passwords: the folder must be ours alone, and not a link someone
    // planted in a shared temporary folder.
    const QByteArray native = QFile::encodeName(dir);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        throw fileError(QStringLiteral("Folder '%1' does not belong to this user").arg(dir));
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw fileError(QStringLiteral("Cannot make folder '%1' private").arg(dir));
#endif
}

void VpnController::writeConfig(const ConfigText &config) const
{
    const QString path = configPath();
    QFile file(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (file.exists())
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    for (const std::string_view piece : config.pieces()) {
        if (file.write(piece.data(), qint64(piece.size())) != qint64(piece.size())) {
            const QString reason = file.errorString();
            file.close();
            throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, reason));
        }
    }
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.close();
        throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, reason));
    }
    file.close();
}

QString VpnController::corePathNow() const
{
    return m_options.corePath.isEmpty() && m_options.locateCore ? m_options.locateCore() : m_options.corePath;
}

void VpnController::warmUp()
{
    const QString corePath = corePathNow();
    if (m_versionPending || !QFileInfo(corePath).isFile())
        return;
    m_versionPending = true;
    QCoro::connect(queryCoreVersion(corePath, m_options.versionDeadline), this, [this](const std::optional<CoreVersion> &) {
        m_versionPending = false;
        emit coreVersionAsked();
    });
}

QCoro::Task<> VpnController::startCore(ServerList servers, int run)
{
    QPointer<VpnController> self(this);
    const QString corePath = corePathNow();

    prepareWorkDir();
    const bool coreThere = QFileInfo(corePath).isFile();
    std::optional<CoreVersion> version;
    if (coreThere) {
        // The start-up question is bounded by its own deadline; its answer is then remembered.
        if (m_versionPending) {
            co_await qCoro(this, &VpnController::coreVersionAsked);
            if (!self || overtaken(run))
                throw Closing{};
        }
        version = co_await queryCoreVersion(corePath, m_options.versionDeadline);
        if (!self || overtaken(run))
            throw Closing{};
    }
    // The list moves into the configuration, made on the worker: it is small work around the
    // records' text, but the group's and the DNS rule's lists grow with the servers.
    auto make = [servers = std::move(servers), version]() mutable { return ConfigText(std::move(servers), version); };
    QCoro::Task<ConfigText> making = offThread(std::move(make), m_options.runner);
    std::optional<ConfigText> config;
    try {
        config = co_await std::move(making);
    } catch (const UnsupportedCoreError &error) {
        throw GeneralError(QString::fromUtf8(error.what()));
    }
    // Nothing of a connect called off meanwhile reaches the disk.
    if (!self || overtaken(run))
        throw Closing{};
    // A core left running by a connect whose proxy write failed still holds the port: stop it
    // first, or this start could never come up (and before the new file, which its exit would
    // otherwise not leave alone).
    if (QPointer<QProcess> old = m_process.data()) {
        m_process = nullptr;
        if (old->state() == QProcess::NotRunning) {
            old->deleteLater();
        } else {
            old->kill(); // its exit watcher deletes it
            co_await waitForExit(old.data(), m_options.grace);
        }
        if (!self || overtaken(run))
            throw Closing{};
    }

    writeConfig(*config);
    config.reset(); // megabytes, not held through the grace

    if (!coreThere)
        throw GeneralError(m_options.coreMissingText ? m_options.coreMissingText() : messages::coreMissing);

    auto *process = new QProcess(this);
    process->setProgram(corePath);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-c"), QDir::toNativeSeparators(configPath())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    guardChild(*process);
    const bool started = co_await startChild(process, m_options.versionDeadline);
    if (!self)
        co_return;
    if (!started) {
        const QString reason = process->errorString();
        reapChild(*process);
        process->deleteLater();
        throw std::runtime_error(reason.toStdString());
    }
    if (overtaken(run)) {
        reapChild(*process);
        process->deleteLater();
        // Its file goes with it, unless a newer connect is writing its own.
        if (!m_closing && m_state != VpnState::Connecting)
            removeConfig();
        throw Closing{};
    }

    m_process = process;
    auto exited = std::make_shared<bool>(false);
    auto proxyMayBeOn = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, exited, proxyMayBeOn] { onCoreExited(process, exited, proxyMayBeOn); });

    co_await sleepFor(m_options.grace);
    if (!self || overtaken(run))
        throw Closing{};
    // The state too: a core that exited before its watcher was connected never told it.
    if (*exited || process->state() == QProcess::NotRunning) {
        removeConfig();
        throw GeneralError(messages::coreDidNotStart);
    }

    if (const auto proxy = m_options.proxy) {
        // The user's values go to the record before anything changes, so that every way out,
        // a crash included, can give them back. A record already there (a connect whose write
        // failed, a start-up that could not restore) holds the user's values: ours may be in
        // the setting now.
        if (!m_saved)
            m_saved = readRecord(m_options.markerPath);
        if (!m_saved) {
            const QJsonObject saved = co_await proxy->save();
            if (!self || overtaken(run))
                throw Closing{};
            writeRecord(m_options.markerPath, saved);
            m_saved = saved;
        }
        const std::optional<QJsonObject> saved = m_saved;
        // From here on the exit watcher acts: a core that stops now leaves the proxy on a dead port.
        *proxyMayBeOn = true;
        co_await proxy->setServer(kProxyAddress);
        co_await proxy->setEnabled(true);
        if (self && overtaken(run)) {
            // A shutdown or a disconnect ran meanwhile and may have given the values back before
            // this write landed.
            co_await giveBack(proxy, m_options.markerPath, saved);
            throw Closing{};
        }
        if (self && *exited) {
            // The core stopped while the values were saved or written. Give them back after our
            // own writes, so that none of them lands last, and say why (the watcher may have
            // seen the exit before the writes began).
            co_await giveBack(proxy, m_options.markerPath, saved);
            if (!self)
                throw CoreStopped{};
            m_saved.reset();
            if (m_state == VpnState::Connecting)
                set(VpnState::Error, messages::coreStopped);
            throw CoreStopped{};
        }
    }
}

QCoro::Task<> VpnController::giveProxyBack()
{
    QPointer<VpnController> self(this);
    co_await giveBack(m_options.proxy, m_options.markerPath, m_saved);
    if (self)
        m_saved.reset();
}

QCoro::Task<> VpnController::stopCore()
{
    QPointer<VpnController> self(this);
    co_await giveProxyBack();
    if (!self)
        co_return;
    if (QProcess *process = m_process) {
        m_process = nullptr;
        process->kill();
        releaseProcess(process);
    }
}

void VpnController::onCoreExited(QProcess *process, const std::shared_ptr<bool> &exited,
                                 const std::shared_ptr<bool> &proxyMayBeOn)
{
    *exited = true;
    const bool current = process == m_process;
    if (!current)
        process->deleteLater();
    // The file holds the servers' passwords and is of no use without a core. A connect on its
    // way has written (or will write) its own.
    if (m_state != VpnState::Connecting && (!m_process || m_process->state() == QProcess::NotRunning))
        removeConfig();
    if (m_state == VpnState::Connecting && current && *proxyMayBeOn) {
        // The connect is writing the proxy; it switches it off again once its writes are done.
        set(VpnState::Error, messages::coreStopped);
        return;
    }
    if (m_state != VpnState::Connected)
        return;
    // A failure, not a normal disconnect: the user is told, and a tap connects again.
    set(VpnState::Error, messages::coreStopped);
    // The proxy still points at the dead core's port: every program would lose the internet.
    QCoro::connect(switchProxyOffAfterExit(), this, [] {});
}

QCoro::Task<> VpnController::switchProxyOffAfterExit()
{
    QPointer<VpnController> self(this);
    try {
        co_await giveProxyBack();
    } catch (const std::exception &) {
        co_return; // the record stays, so the next start tries again
    }
}

QCoro::Task<> VpnController::shutdown(std::chrono::milliseconds deadline)
{
    QPointer<VpnController> self(this);
    m_closing = true;
    try {
        co_await giveProxyBack();
    } catch (const std::exception &) {
        // The record stays: the next start gives the values back.
    }
    if (!self)
        co_return;
    // The core, and one that a connect is starting right now.
    m_process = nullptr;
    const auto children = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    QList<QPointer<QProcess>> running;
    for (QProcess *process : children) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->kill();
        running.append(process);
    }
    for (const QPointer<QProcess> &process : running) {
        if (process)
            co_await waitForExit(process.data(), deadline);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    removeConfig();
    if (m_state != VpnState::Disconnected)
        set(VpnState::Disconnected);
}

QCoro::Task<bool> VpnController::recoverProxy(std::shared_ptr<SystemProxy> proxy, QString markerPath, QString configPath)
{
    // Only one Velto runs now (the app claims that first), so no core uses a file left behind.
    if (!configPath.isEmpty())
        QFile::remove(configPath);
    if (markerPath.isEmpty() || !QFile::exists(markerPath))
        co_return false;
    try {
        co_await giveBack(std::move(proxy), markerPath, std::nullopt);
    } catch (const std::exception &) {
        co_return false;
    }
    co_return true;
}

void VpnController::removeConfig() const
{
    QFile::remove(configPath());
}

void VpnController::releaseProcess(QProcess *process)
{
    // A running one is deleted by its exit watcher once it has gone.
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
}

} // namespace velto

#include "vpn_controller.h"

#include "child_process.h"
#include "config_builder.h"
#include "core_version_query.h"
#include "errors.h"
#include "json_text.h"
#include "messages.h"
#include "sub_service.h"
#include "system_proxy.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <exception>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velto {

namespace {

const QString kProxyAddress = QStringLiteral("127.0.0.1:2080");

// Thrown inside a connect that a shutdown overtook; it ends the connect without a state change.
struct Closing {};
// Thrown inside a connect whose core stopped while the proxy was being switched on; the exit
// watcher has already shown it.
struct CoreStopped {};

std::runtime_error fileError(const QString &what)
{
    return std::runtime_error(what.toStdString());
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
    set(VpnState::Connecting);
    try {
        Loader loader = m_options.loader;
        const std::vector<Outbound> servers = co_await loader();
        if (!self || m_closing)
            co_return;
        co_await startCore(ConfigBuilder::build(servers));
        if (!self || m_closing)
            co_return;
        set(VpnState::Connected, QString::number(servers.size()) + messages::serversSuffix);
    } catch (const Closing &) {
        co_return;
    } catch (const CoreStopped &) {
        co_return;
    } catch (const std::exception &error) {
        if (self && !m_closing)
            set(VpnState::Error, errorText(error));
    }
}

QCoro::Task<> VpnController::disconnect()
{
    QPointer<VpnController> self(this);
    std::exception_ptr failure;
    try {
        co_await stopCore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        set(VpnState::Disconnected);
    if (failure)
        std::rethrow_exception(failure);
}

void VpnController::prepareWorkDir() const
{
    const QString dir = QFileInfo(configPath()).absolutePath();
    if (!QDir().mkpath(dir))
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

void VpnController::writeConfig(const QByteArray &text) const
{
    const QString path = configPath();
    QFile file(path);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (file.exists())
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw fileError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    if (file.write(text) != text.size() || !file.flush()) {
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

QCoro::Task<> VpnController::startCore(nlohmann::ordered_json document)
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
            if (!self || m_closing)
                throw Closing{};
        }
        version = co_await queryCoreVersion(corePath, m_options.versionDeadline);
        if (!self || m_closing)
            throw Closing{};
    }
    nlohmann::ordered_json adapted;
    try {
        adapted = adaptConfig(std::move(document), version);
    } catch (const UnsupportedCoreError &error) {
        throw GeneralError(QString::fromUtf8(error.what()));
    }
    writeConfig(QByteArray::fromStdString(toCompactJson(adapted)));

    if (!coreThere)
        throw GeneralError(m_options.coreMissingText ? m_options.coreMissingText() : messages::coreMissing);

    // A core left running by a connect whose proxy write failed still holds the port: stop it
    // first, or this start could never come up.
    if (QPointer<QProcess> old = m_process.data()) {
        m_process = nullptr;
        if (old->state() == QProcess::NotRunning) {
            old->deleteLater();
        } else {
            old->kill(); // its exit watcher deletes it
            co_await waitForExit(old.data(), m_options.grace);
        }
        if (!self || m_closing)
            throw Closing{};
    }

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
    if (m_closing) {
        reapChild(*process);
        process->deleteLater();
        throw Closing{};
    }

    m_process = process;
    auto exited = std::make_shared<bool>(false);
    auto proxyMayBeOn = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::finished, this,
                     [this, process, exited, proxyMayBeOn] { onCoreExited(process, exited, proxyMayBeOn); });

    co_await sleepFor(m_options.grace);
    if (!self || m_closing)
        throw Closing{};
    // The state too: a core that exited before its watcher was connected never told it.
    if (*exited || process->state() == QProcess::NotRunning)
        throw GeneralError(messages::coreDidNotStart);

    if (const auto proxy = m_options.proxy) {
        // From here on the exit watcher acts: a core that stops now leaves the proxy on a dead port.
        *proxyMayBeOn = true;
        // The marker goes first: a crash between the two writes must still be recovered.
        setMarker(true);
        co_await proxy->setServer(kProxyAddress);
        co_await proxy->setEnabled(true);
        if (self && m_closing) {
            // A shutdown ran meanwhile and may have switched off before this write landed.
            co_await proxy->setEnabled(false);
            if (self)
                setMarker(false);
            throw Closing{};
        }
        if (self && *exited) {
            // The core stopped during the writes; the watcher has shown it. Switch off after our
            // own writes, so that none of them lands last.
            co_await proxy->setEnabled(false);
            if (self)
                setMarker(false);
            throw CoreStopped{};
        }
    }
}

QCoro::Task<> VpnController::stopCore()
{
    QPointer<VpnController> self(this);
    if (const auto proxy = m_options.proxy) {
        co_await proxy->setEnabled(false);
        if (!self)
            co_return;
        setMarker(false);
    }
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
    const auto proxy = m_options.proxy;
    if (!proxy)
        co_return;
    try {
        co_await proxy->setEnabled(false);
    } catch (const std::exception &) {
        co_return; // the marker stays, so the next start tries again
    }
    if (self && m_state != VpnState::Connecting && m_state != VpnState::Connected)
        setMarker(false);
}

QCoro::Task<> VpnController::shutdown(std::chrono::milliseconds deadline)
{
    QPointer<VpnController> self(this);
    m_closing = true;
    const auto proxy = m_options.proxy;
    const QString marker = m_options.markerPath;
    if (proxy && !marker.isEmpty() && QFile::exists(marker)) {
        try {
            co_await proxy->setEnabled(false);
            QFile::remove(marker);
        } catch (const std::exception &) {
            // The marker stays: the next start switches the proxy off.
        }
        if (!self)
            co_return;
    }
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
    if (m_state != VpnState::Disconnected)
        set(VpnState::Disconnected);
}

QCoro::Task<bool> VpnController::recoverProxy(std::shared_ptr<SystemProxy> proxy, QString markerPath)
{
    if (markerPath.isEmpty() || !QFile::exists(markerPath))
        co_return false;
    if (proxy) {
        try {
            co_await proxy->setEnabled(false);
        } catch (const std::exception &) {
            co_return false;
        }
    }
    QFile::remove(markerPath);
    co_return true;
}

void VpnController::setMarker(bool on) const
{
    const QString path = m_options.markerPath;
    if (path.isEmpty())
        return;
    if (!on) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Best effort: without the marker only the crash recovery is lost.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write(kProxyAddress.toUtf8() + '\n');
}

void VpnController::releaseProcess(QProcess *process)
{
    // A running one is deleted by its exit watcher once it has gone.
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
}

} // namespace velto

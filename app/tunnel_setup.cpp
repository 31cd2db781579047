/*
 * Gathers what the tunnel controller needs from this machine: where the core, its configuration,
 * the proxy record and the instance socket live, and how the subscription is loaded. The core's
 * lookup and its error text are handed over as functions, so both look at the disk or the
 * environment when called, not when the options are built. On Unix they share one filtered folder
 * list, so the message names the folders that were searched.
 */
#include "tunnel_setup.h"

#include "messages.h"
#include "single_instance.h"
#include "sub_service.h"
#include "system_proxy_factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include "private_folder.h"
#include "win_text.h"

#include <stdexcept>
#endif

namespace velto::tunnelsetup {

#ifndef Q_OS_WIN
namespace {

// Only absolute search-path entries: a relative one would make the current folder decide.
QStringList searchedDirs()
{
    QStringList dirs;
    // With PATH set to "/usr/bin:bin:.", only /usr/bin is kept.
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            dirs.append(entry);
    }
    return dirs;
}

} // namespace
#endif

QString locateCore()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    return appDir.filePath(QStringLiteral("sing-box.exe"));
#else
    const QString beside = appDir.filePath(QStringLiteral("sing-box"));
    // A folder of that name does not count as the core.
    if (QFileInfo(beside).isFile())
        return beside;
    const QStringList dirs = searchedDirs();
    // An empty list would make findExecutable search the whole PATH again.
    const QString found = dirs.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("sing-box"), dirs);
    // When nothing is found, the path beside the program is still returned, so the result is never
    // empty.
    return found.isEmpty() ? beside : found;
#endif
}

QString coreMissingText()
{
#ifdef Q_OS_WIN
    return messages::coreMissing;
#else
    const QString appDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QStringList dirs = searchedDirs();
    if (dirs.isEmpty())
        return messages::coreMissingBeside.arg(appDir);
    return messages::coreMissingBesideOrOnPath.arg(appDir, dirs.join(QLatin1Char(':')));
#endif
}

QString workDir()
{
#ifdef Q_OS_WIN
    return QDir::tempPath() + QStringLiteral("/velto");
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR at /run/user/1000 the result is /run/user/1000/velto. Without a usable
    // one, the user's number keeps accounts apart in the temporary folder, as in /tmp/velto-1000.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/velto");
    return QDir::tempPath() + QStringLiteral("/velto-") + QString::number(::getuid());
#endif
}

QString markerPath(const QString &storeFolder)
{
    return QDir(storeFolder).filePath(QStringLiteral("system_proxy_on"));
}

QString instanceSocket(const QString &storeFolder)
{
    const QString name = SingleInstance::nameFor(storeFolder);
#ifdef Q_OS_UNIX
    // Not the shared temporary folder, where another user could take the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Qt uses an absolute path as the socket's own path. The claiming start and a later one must
    // compute the same result here to meet.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
#endif
    return name;
}

VpnController::Options options(const QString &storeFolder, PreferenceStore &store)
{
    VpnController::Options options;
    // The store is captured by reference and read at each load, so it must outlive every copy of
    // these options.
    options.loader = [&store] { return SubService::load(store); };
    options.proxy = makeSystemProxy();
    options.locateCore = &locateCore;
    options.coreMissingText = &coreMissingText;
    options.workDir = workDir();
#ifdef Q_OS_WIN
    // The temporary folder may let others in; the configuration holds passwords.
    options.makePrivateFolder = [](const QString &dir) {
        const DWORD status = win::MakePrivateFolder(QDir::toNativeSeparators(dir).toStdWString());
        // The status code becomes an exception, so a failure cannot pass unnoticed as a return
        // value.
        if (status != ERROR_SUCCESS)
            throw std::runtime_error(win::ErrorText(status));
    };
#endif
    options.markerPath = markerPath(storeFolder);
    return options;
}

} // namespace velto::tunnelsetup

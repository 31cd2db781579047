#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace velto::test {

// A home of its own under `root` for a child Velto: the folders it writes to (home, data,
// config, cache, run for the owner alone, tmp) and the variables that point there, set in `env`.
// False when a folder cannot be made.
inline bool privateHome(const QString &root, QProcessEnvironment &env)
{
    const QDir dir(root);
    for (const char *name : {"home", "data", "config", "cache", "run", "tmp"})
        if (!dir.mkpath(QLatin1String(name)))
            return false;
    if (!QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    return true;
}

} // namespace velto::test

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velto::test {

// A whole file, or nothing when it cannot be read (a process's /proc entry may vanish meanwhile).
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True once the process has ended (Linux).
inline bool processGone(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return true;
    // "pid (name) S ...": a zombie has died already, only its entry waits to be reaped.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

} // namespace velto::test

/*
 * Answers from a process-wide table keyed by absolute path when it can; otherwise it runs the
 * core, parses its output and stores the result there.
 */
#include "core_version_query.h"

#include "child_process.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

namespace velto {

namespace {

struct Remembered {
    qint64 size = -1;
    QDateTime modified;
    std::optional<CoreVersion> version;
};

QHash<QString, Remembered> &remembered()
{
    static QHash<QString, Remembered> cache;
    return cache;
}

} // namespace

QCoro::Task<std::optional<CoreVersion>> queryCoreVersion(QString corePath, std::chrono::milliseconds deadline)
{
    const QFileInfo before(corePath);
    const QString key = before.absoluteFilePath();
    // Size and time must both match: a replacement of equal size but newer time is asked again,
    // and insert() overwrites its old entry.
    if (const auto it = remembered().constFind(key); it != remembered().constEnd()
        && it->size == before.size() && it->modified == before.lastModified()) {
        co_return it->version;
    }

    const QStringList arguments{QStringLiteral("version")};
    const RunResult result = co_await runProgram(corePath, arguments, deadline, true);
    if (!result.finished)
        co_return std::nullopt;

    std::optional<CoreVersion> version;
    // A crash or an exit code such as 1 leaves version empty, which is stored below like a parsed
    // one.
    if (!result.crashed && result.exitCode == 0)
        version = parseCoreVersion(std::string_view(result.output.constData(), size_t(result.output.size())));
    remembered().insert(key, Remembered{before.size(), before.lastModified(), version});
    co_return version;
}

} // namespace velto

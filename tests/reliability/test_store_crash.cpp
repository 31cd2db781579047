// A writer killed at every system call of one store change leaves the old or the new store:
// strace delivers SIGKILL on entry to the n-th call of each kind inside the change.
#include "preference_store.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velto;

namespace {

using Values = QMap<QString, QString>;

// The two caches differ in letter as well as length, so a truncated value or a mixture of both
// equals neither expected set.
const QString kOldCache = QString(1000, QLatin1Char('o'));
const QString kNewCache = QString(300 * 1024, QLatin1Char('n'));

Values oldValues()
{
    return {{keys::subUrl, QStringLiteral("http://127.0.0.1/s/abcdefghijk")}, {keys::cachedServers, kOldCache}};
}

// What the store should hold once the writer has finished the change called mode. The writer gets
// the same word on its command line, so both sides must agree on its meaning. Any word other than
// "replace" or "add" gives the empty set.
Values newValues(const QString &mode)
{
    Values values = oldValues();
    if (mode == QLatin1String("replace"))
        values[keys::cachedServers] = kNewCache;
    else if (mode == QLatin1String("add"))
        values[keys::statusUrl] = QStringLiteral("http://127.0.0.1/s/status/abcdefghijk");
    else
        values.clear();
    return values;
}

// Opens the file afresh in this process. Absent keys are left out of the map, so a cleared store
// compares equal to an empty one. Only these three keys are looked at; a new key in oldValues() or
// newValues() must be listed here too.
Values readBack(const QString &file, bool *broken)
{
    PreferenceStore store(file);
    *broken = store.movedAside().has_value();
    Values values;
    for (const QString &key : {keys::subUrl, keys::statusUrl, keys::cachedServers})
        if (const auto value = store.read(key))
            values.insert(key, *value);
    return values;
}

struct Point {
    QString call;
    // Calls made before the change count too, because strace's when= is not relative to the begin
    // marker.
    int occurrence; // of this call in the whole run, from 1
};

} // namespace

// Works in two passes for each mode: pointsOfChange() records one full run and lists its calls,
// then killedAtEveryCall() starts a new writer for each listed call, kills it there and reads the
// store back.
class TestStoreCrash : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_strace;

    QString prepare()
    {
        const QString folder = m_dir.filePath(QStringLiteral("profile"));
        // Leftovers of the previous killed run must not reach the next one.
        QDir(folder).removeRecursively();
        const QString file = QDir(folder).filePath(QStringLiteral("preferences.json"));
        PreferenceStore store(file);
        const Values values = oldValues();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.write(it.key(), it.value());
        return file;
    }

    // The system calls of one undisturbed change, each with its running number among its kind.
    QList<Point> pointsOfChange(const QString &mode)
    {
        const QString file = prepare();
        const QString trace = m_dir.filePath(QStringLiteral("trace.txt"));
        QProcess strace;
        strace.start(m_strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                                QStringLiteral(STORE_WRITER), file, mode});
        // QVERIFY and QCOMPARE return without a value, so they need a void lambda here. A failure
        // leaves only the lambda: it is recorded, but this method carries on.
        [&] { QVERIFY(strace.waitForFinished(30000)); QCOMPARE(strace.exitCode(), 0); }();
        QFile log(trace);
        [&] { QVERIFY(log.open(QIODevice::ReadOnly)); }();
        // The optional number is the process id that -f puts in front: "123 openat(" yields
        // "openat". Lines such as "<... read resumed>" do not match, so an interrupted call is
        // counted once, where it starts.
        const QRegularExpression line(QStringLiteral(R"(^(?:\d+\s+)?([a-z0-9_]+)\()"));
        QMap<QString, int> seen;
        QList<Point> points;
        bool inside = false;
        while (!log.atEnd()) {
            const QString text = QString::fromUtf8(log.readLine());
            const auto match = line.match(text);
            if (!match.hasMatch())
                continue;
            const QString call = match.captured(1);
            // Counted before the marker checks: if the begin marker is the fourth openat, the
            // first openat of the change is number 5.
            const int occurrence = ++seen[call];
            if (text.contains(QLatin1String("/velto-store-writer/begin"))) {
                inside = true;
                continue;
            }
            if (text.contains(QLatin1String("/velto-store-writer/end")))
                break;
            if (inside)
                points.append({call, occurrence});
        }
        return points;
    }

private slots:
    void initTestCase()
    {
        // This switch holds for the test process only; the writer does not inherit it.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!m_strace.isEmpty(), "strace is needed (scripts/deps installs it)");
    }

    void killedAtEveryCall_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("replace a large value") << QStringLiteral("replace");
        QTest::newRow("add a key") << QStringLiteral("add");
        QTest::newRow("sign out (clear)") << QStringLiteral("clear");
    }

    void killedAtEveryCall()
    {
        QFETCH(QString, mode);
        const QList<Point> points = pointsOfChange(mode);
        // open, write, rename at the least
        QVERIFY2(points.size() >= 3, qPrintable(QString::number(points.size())));
        int killed = 0, sawOld = 0, sawNew = 0;
        for (const Point &point : points) {
            const QString file = prepare();
            QProcess strace;
            // For the second write this gives "inject=write:signal=KILL:when=2". The number comes
            // from the recorded run, so it hits the same call only if the writer repeats its calls
            // in the same order.
            const QString inject = QStringLiteral("inject=%1:signal=KILL:when=%2").arg(point.call).arg(point.occurrence);
            strace.start(m_strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                    QStringLiteral("-e"), QStringLiteral("trace=") + point.call,
                                    QStringLiteral("-e"), inject, QStringLiteral(STORE_WRITER), file, mode});
            QVERIFY(strace.waitForFinished(30000));
            // A writer that never reaches the chosen call ends with 0 and is not counted, yet its
            // store is checked all the same.
            if (strace.exitCode() != 0)
                ++killed;

            bool broken = false;
            const Values back = readBack(file, &broken);
            const QString where = point.call + QLatin1Char('#') + QString::number(point.occurrence);
            QVERIFY2(!broken, qPrintable(QStringLiteral("store unreadable after a kill at ") + where));
            // Every mode changes something, so at most one of the two can be true.
            const bool isOld = back == oldValues(), isNew = back == newValues(mode);
            QVERIFY2(isOld || isNew, qPrintable(QStringLiteral("neither old nor new after a kill at ") + where));
            sawOld += isOld;
            sawNew += isNew;
            // Whatever is left in the folder (a stray temporary file included) is the user's alone.
            for (const QFileInfo &info : QDir(QFileInfo(file).path()).entryInfoList(QDir::Files | QDir::Hidden))
                QVERIFY2((info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)) == 0,
                         qPrintable(info.fileName() + QStringLiteral(" readable by others after a kill at ") + where));
        }
        // The kills really landed, on both sides of the moment of replacement.
        QVERIFY(killed > 0);
        // Without an old result no kill came before the replacement; without a new one, none came
        // after it.
        QVERIFY(sawOld > 0);
        QVERIFY(sawNew > 0);
        // The cast is there because the type behind qsizetype varies by platform, while %lld needs
        // a long long.
        qInfo("%s: %lld kill points, %d killed, %d old, %d new", qPrintable(mode), qlonglong(points.size()), killed, sawOld, sawNew);
    }
};

QTEST_GUILESS_MAIN(TestStoreCrash)
#include "test_store_crash.moc"

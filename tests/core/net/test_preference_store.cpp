#include "errors.h"
#include "preference_store.h"
#include "store_text.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <thread>

using namespace velto;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every key the tests below use, as the store reads them.
QMap<QString, QString> contents(const PreferenceStore &store)
{
    QMap<QString, QString> values;
    for (const QString &key : {keys::subUrl, keys::statusUrl, keys::cachedServers, keys::connectAtStart}) {
        if (const std::optional<QString> value = store.read(key))
            values.insert(key, *value);
    }
    return values;
}

// Files in the store's folder other than the store: a temporary left behind would hold secrets.
QStringList strayFiles(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("preferences.json"));
    return names;
}

} // namespace

class TestPreferenceStore : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("preferences.json")); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        PreferenceStore::setFolderOverride({});
        m_dir.reset();
    }

    // Values survive a restart exactly, whatever their characters.
    // The file's bytes are what Qt's own JSON writer gives for the same object, for every kind of
    // character a value may hold: a reader of either writer's file sees the same store.
    void storeTextIsQtsCompactJson_data()
    {
        QTest::addColumn<QString>("value");
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        QTest::newRow("empty") << QString();
        QTest::newRow("link") << QStringLiteral("https://example.com/s/abc?x=1&y=%2F#frag");
        QTest::newRow("every control character") << controls + QStringLiteral("\u007f");
        QTest::newRow("quotes and backslashes") << QStringLiteral("[\"a\\\"b\",{\"c\":\"\\u00e9\\n\"}]");
        QTest::newRow("Persian, emoji, symbols")
            << QStringLiteral("سرور آلمان 🇩🇪 – ñ € \u2028 \u2029 \U0001F600 /</script>");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00);
    }

    void storeTextIsQtsCompactJson()
    {
        QFETCH(QString, value);
        QMap<QString, QString> values{{QStringLiteral("sub_url"), value},
                                      {QStringLiteral("cached_servers"), value + value},
                                      {QStringLiteral("a \"key\"\n"), QStringLiteral("plain")}};
        QJsonObject object;
        for (auto it = values.begin(); it != values.end(); ++it)
            object.insert(it.key(), it.value());
        const QByteArray qt = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QCOMPARE(storeText(values), qt);
        QCOMPARE(storeText({}), QByteArrayLiteral("{}"));
        // the cached list kept as UTF-8 (when its text is exactly that) and written in pieces of
        // any size (a cut may fall inside a letter or between an escape's bytes): the same bytes
        QMap<QString, StoreValue> stored;
        for (auto it = values.begin(); it != values.end(); ++it)
            stored.insert(it.key(), it.value());
        const QByteArray utf8 = (value + value).toUtf8();
        if (QString::fromUtf8(utf8) == value + value)
            stored.insert(QStringLiteral("cached_servers"), StoreValue::fromUtf8(std::make_shared<const std::string>(utf8.toStdString())));
        for (const qsizetype piece : {1, 2, 5, 1 << 18}) {
            QByteArray pieces;
            writeStoreText(stored, [&pieces](QByteArrayView part) { pieces += part; }, piece);
            QCOMPARE(pieces, qt);
        }
    }

    void persistsAcrossInstances()
    {
        const QString odd = QStringLiteral("سرور \"quoted\" \\ {json} \n\t\u0001 🚀");
        {
            PreferenceStore store(path());
            QVERIFY(!store.read(keys::subUrl));
            store.write(keys::subUrl, QStringLiteral("https://example.com/s/abcdefghij"));
            store.write(keys::cachedServers, odd);
            store.write(QStringLiteral("gone"), QString());
            store.remove(QStringLiteral("gone"));
            store.remove(QStringLiteral("never"));
        }
        PreferenceStore again(path());
        QCOMPARE(again.read(keys::subUrl), std::optional<QString>(QStringLiteral("https://example.com/s/abcdefghij")));
        QCOMPARE(again.read(keys::cachedServers), std::optional<QString>(odd));
        QVERIFY(!again.read(QStringLiteral("gone")));
        QVERIFY(!again.movedAside());

        again.write(QStringLiteral("empty"), QString());
        QCOMPARE(again.read(QStringLiteral("empty")), std::optional<QString>(QString()));
        again.clear();
        QVERIFY(!again.read(keys::subUrl));
        QVERIFY(!PreferenceStore(path()).read(keys::cachedServers));
    }

    void ownerOnly()
    {
#ifdef Q_OS_UNIX
        const QString folder = m_dir->filePath(QStringLiteral("fresh/velto"));
        PreferenceStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
        store.write(keys::subUrl, QStringLiteral("x"));
        // rw------- and rwx------ (owner bits 0x7000, the current user's 0x0700).
        QCOMPARE(int(QFile::permissions(store.filePath()) & 0x7777), 0x6600);
        QCOMPARE(int(QFile::permissions(folder) & 0x7777), 0x7700);
#else
        QSKIP("owner-only files are checked on Unix");
#endif
    }

    // A file that is not a store is kept under another name and the store starts empty.
    void damagedFileMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x00\xff not json");
        QTest::newRow("cut short") << QByteArray("{\"sub_url\":\"https://exa");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("array") << QByteArray("[\"sub_url\"]");
        QTest::newRow("number value") << QByteArray("{\"sub_url\":1}");
    }
    void damagedFileMovedAside()
    {
        QFETCH(QByteArray, content);
        writeBytes(path(), content);
        PreferenceStore store(path());
        QVERIFY(!store.read(keys::subUrl));
        QVERIFY(store.movedAside());
        QVERIFY(QRegularExpression(QStringLiteral("preferences\\.json\\.corrupt-\\d{8}-\\d{6}(-\\d+)?$"))
                    .match(*store.movedAside()).hasMatch());
        QCOMPARE(fileBytes(*store.movedAside()), content);
        QVERIFY(!QFile::exists(path()));

        store.write(keys::subUrl, QStringLiteral("new"));
        QCOMPARE(PreferenceStore(path()).read(keys::subUrl), std::optional<QString>(QStringLiteral("new")));

        // A second damaged file in the same second gets its own name.
        writeBytes(path(), content);
        PreferenceStore second(path());
        QVERIFY(second.movedAside());
        QVERIFY(*second.movedAside() != *store.movedAside());
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("preferences.json.corrupt-*")}).size(), 2);
    }

    // A temporary copy left by a writer killed before its rename holds secrets: it goes at the next
    // start, while the store itself and the files moved aside stay.
    void staleTemporaryCopyRemoved()
    {
        writeBytes(path(), R"({"sub_url":"kept"})");
        const QString stale = path() + QStringLiteral(".aB3xY9");
        const QString aside = path() + QStringLiteral(".corrupt-20261215-101010");
        const QString other = m_dir->filePath(QStringLiteral("notes.json.aB3xY9"));
        writeBytes(stale, R"({"sub_url":"secret"})");
        writeBytes(aside, "{");
        writeBytes(other, "x");

        PreferenceStore store(path());
        QCOMPARE(store.read(keys::subUrl), std::optional<QString>(QStringLiteral("kept")));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(aside));
        QVERIFY(QFile::exists(other));
    }

    // The application's store follows the folder override and starts empty from a damaged file.
    void sharedInstance()
    {
        PreferenceStore::setFolderOverride(m_dir->path());
        QCOMPARE(PreferenceStore::folder(), m_dir->path());
        QCOMPARE(PreferenceStore::instance().filePath(), path());
        QCOMPARE(&PreferenceStore::instance(), &PreferenceStore::instance());
        PreferenceStore::instance().write(keys::statusUrl, QStringLiteral("s"));

        QTemporaryDir other;
        writeBytes(other.filePath(QStringLiteral("preferences.json")), "{{{");
        PreferenceStore::setFolderOverride(other.path());
        QVERIFY(!PreferenceStore::instance().read(keys::statusUrl));
        QVERIFY(PreferenceStore::instance().movedAside());

        PreferenceStore::setFolderOverride(m_dir->path());
        QCOMPARE(PreferenceStore::instance().read(keys::statusUrl), std::optional<QString>(QStringLiteral("s")));
    }

    // A change written on a worker (run()) while the UI thread changes the store before or after
    // it: the UI thread's change is never lost, a sign-out (clear) is never undone, and the file
    // always holds what the store reads.
    void pendingWriteMeetsUiChange_data()
    {
        QTest::addColumn<QString>("change"); // "none", "setting", "clear"
        QTest::addColumn<bool>("afterRun");  // the UI thread's change comes after run()
        QTest::newRow("alone") << QStringLiteral("none") << false;
        QTest::newRow("setting before the write") << QStringLiteral("setting") << false;
        QTest::newRow("setting after the write") << QStringLiteral("setting") << true;
        QTest::newRow("sign-out before the write") << QStringLiteral("clear") << false;
        QTest::newRow("sign-out after the write") << QStringLiteral("clear") << true;
    }
    void pendingWriteMeetsUiChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, afterRun);
        const QString link = QStringLiteral("https://example.com/s/abcdefghij");
        const std::string list = "[{\"tag\":\"0-سرور\",\"password\":\"p\\\"w\"}]";
        PreferenceStore store(path());
        store.write(keys::subUrl, link);
        store.write(keys::cachedServers, QStringLiteral("[old]"));

        PreferenceStore::PendingWrite write = store.pending();
        const auto uiChange = [&] {
            if (change == QLatin1String("setting"))
                store.write(keys::connectAtStart, QStringLiteral("1"));
            else if (change == QLatin1String("clear"))
                store.clear();
        };
        if (!afterRun)
            uiChange();
        std::thread worker([&write, &list] {
            write.setUtf8(keys::cachedServers, list);
            write.run();
        });
        worker.join();
        if (afterRun)
            uiChange();
        const bool taken = store.finish(std::move(write));

        QMap<QString, QString> expected{{keys::subUrl, link}, {keys::cachedServers, QStringLiteral("[old]")}};
        if (change == QLatin1String("none"))
            expected[keys::cachedServers] = QString::fromStdString(list);
        else if (change == QLatin1String("setting"))
            expected[keys::connectAtStart] = QStringLiteral("1");
        else
            expected.clear();
        QCOMPARE(taken, change == QLatin1String("none"));
        QCOMPARE(contents(store), expected);
        QCOMPARE(fileBytes(path()), storeText(expected));
        QCOMPARE(contents(PreferenceStore(path())), expected);
        QCOMPARE(strayFiles(m_dir->path()), QStringList());
    }

    // A value handed over as UTF-8 is stored exactly as the same text given as a QString would
    // be: the same file bytes, the same value read back (malformed bytes as Qt reads them).
    void pendingWriteOfUtf8IsAnOrdinaryWrite_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QByteArray controls;
        for (char c = 1; c < 0x20; ++c)
            controls += c;
        QTest::newRow("server list") << QByteArray(R"([{"tag":"0-a","server":"a.example"},{"tag":"1-b"}])");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("controls, quotes, backslashes") << controls + "\x7f\"\\/";
        QTest::newRow("Persian, emoji, separators") << QStringLiteral("سرور 🇩🇪 \u2028 \u2029 \U0001F600").toUtf8();
        QTest::newRow("byte-order mark first") << QByteArray("\xef\xbb\xbf[]");
        QTest::newRow("malformed") << QByteArray("[\"a\xff\xc0\xaf\xed\xa0\x80\"]");
        QTest::newRow("truncated") << QByteArray("[\"\xd8");
    }
    void pendingWriteOfUtf8IsAnOrdinaryWrite()
    {
        QFETCH(QByteArray, utf8);
        const QString ordinaryPath = m_dir->filePath(QStringLiteral("ordinary/preferences.json"));
        PreferenceStore ordinary(ordinaryPath);
        ordinary.write(keys::subUrl, QStringLiteral("https://example.com/s/abcdefghij"));
        ordinary.write(keys::cachedServers, QString::fromUtf8(utf8));

        PreferenceStore store(path());
        store.write(keys::subUrl, QStringLiteral("https://example.com/s/abcdefghij"));
        PreferenceStore::PendingWrite write = store.pending();
        write.setUtf8(keys::cachedServers, utf8.toStdString());
        write.run();
        QVERIFY(store.finish(std::move(write)));

        QCOMPARE(fileBytes(path()), fileBytes(ordinaryPath));
        QCOMPARE(store.read(keys::cachedServers), std::optional<QString>(QString::fromUtf8(utf8)));
        QCOMPARE(PreferenceStore(path()).read(keys::cachedServers), std::optional<QString>(QString::fromUtf8(utf8)));
    }

    // A worker's write and, every other round, a UI thread's write at the same moment: whatever
    // interleaving the threads take, the file ends as the store reads, and a round without a UI
    // write keeps the worker's.
    void pendingWriteRacesUiWrites()
    {
        PreferenceStore store(path());
        for (int round = 0; round < 20; ++round) {
            const std::string list = "[" + std::string(size_t(1) << 20, char('a' + round)) + "]";
            PreferenceStore::PendingWrite write = store.pending();
            std::thread worker([&write, &list] {
                write.setUtf8(keys::cachedServers, list);
                write.run();
            });
            const bool uiWrites = round % 2 == 1;
            if (uiWrites)
                store.write(keys::statusUrl, QString::number(round));
            worker.join();
            QCOMPARE(store.finish(std::move(write)), !uiWrites);
            QCOMPARE(fileBytes(path()), storeText(contents(store)));
            if (!uiWrites)
                QCOMPARE(store.read(keys::cachedServers), std::optional<QString>(QString::fromStdString(list)));
        }
        QCOMPARE(strayFiles(m_dir->path()), QStringList());
    }

    // A worker that cannot write throws the store's own error, and the store keeps its content.
    void pendingWriteFailureChangesNothing()
    {
        const QString folder = m_dir->filePath(QStringLiteral("store"));
        PreferenceStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
        store.write(keys::subUrl, QStringLiteral("old"));
        PreferenceStore::PendingWrite write = store.pending();
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
        writeBytes(folder, "blocker");
        write.set(keys::cachedServers, QStringLiteral("[]"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, write.run());
        QVERIFY(!store.finish(std::move(write)));
        QCOMPARE(contents(store), (QMap<QString, QString>{{keys::subUrl, QStringLiteral("old")}}));
    }

    // A write that cannot be made persistent throws and changes nothing, in memory or on disk.
    void failedWriteKeepsOldContent()
    {
        const QString folder = m_dir->filePath(QStringLiteral("store"));
        PreferenceStore store(QDir(folder).filePath(QStringLiteral("preferences.json")));
        store.write(keys::subUrl, QStringLiteral("old"));
        const QByteArray before = fileBytes(store.filePath());

        // The folder turns into a file: nothing can be written there any more.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
        writeBytes(folder, "blocker");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.write(keys::subUrl, QStringLiteral("new")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.clear());
        // What the user reads: Persian, and not one of the app's own general errors.
        try {
            store.write(keys::subUrl, QStringLiteral("new"));
        } catch (const std::exception &error) {
            QCOMPARE(errorText(error), QStringLiteral("پوشه تنظیمات ساخته نشد (%1)").arg(QDir::toNativeSeparators(folder)));
        }
        QCOMPARE(store.read(keys::subUrl), std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(fileBytes(folder + QStringLiteral(".moved/preferences.json")), before);
    }

    // A store file that cannot be replaced (here a folder stands in its place).
    void failedSaveIsPersian()
    {
        const QString file = m_dir->filePath(QStringLiteral("taken/preferences.json"));
        PreferenceStore store(file);
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        try {
            store.write(keys::subUrl, QStringLiteral("new"));
            QFAIL("the write did not fail");
        } catch (const std::exception &error) {
            QCOMPARE(errorText(error), QStringLiteral("تنظیمات ذخیره نشد (%1)").arg(QDir::toNativeSeparators(file)));
        }
    }

    // A writer killed at any moment leaves the old or the new store, never a broken one.
    void killedWriterLeavesWholeStore()
    {
        for (int kill = 1; kill <= 12; ++kill) {
            QProcess writer;
            writer.start(QStringLiteral(PREFS_WRITER), {path()});
            QVERIFY(writer.waitForStarted(5000));
            // Let it finish a varying number of rounds, then kill it wherever it is; it writes
            // without pause, so the kill lands inside a write.
            int rounds = 0;
            while (rounds < kill) {
                QVERIFY(writer.waitForReadyRead(10000));
                rounds += writer.readAll().count('\n');
            }
            writer.kill();
            QVERIFY(writer.waitForFinished(5000));

            PreferenceStore store(path());
            QVERIFY(!store.movedAside());
            const std::optional<QString> blob = store.read(QStringLiteral("blob"));
            const std::optional<QString> round = store.read(QStringLiteral("round"));
            QVERIFY(blob && round);
            QCOMPARE(blob->size(), 256 * 1024);
            QVERIFY(*blob == QString(blob->size(), blob->at(0)));
            // "round" is written after "blob": the stored blob is that round's or the next one's.
            const int stored = round->toInt();
            QVERIFY(stored >= rounds - 1);
            QVERIFY(blob->at(0) == QLatin1Char(stored % 2 ? 'b' : 'a') || blob->at(0) == QLatin1Char(stored % 2 ? 'a' : 'b'));
        }
    }
};

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "test_preference_store.moc"

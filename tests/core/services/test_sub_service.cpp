#include "errors.h"
#include "test_store.h"
#include "json_text.h"
#include "messages.h"
#include "preference_store.h"
#include "sub_service.h"
#include "await.h"
#include "held_jobs.h"
#include "loopback_server.h"

#include <QFileInfo>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velto;
using namespace velto::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kThreeLinks = "trojan://pw@a.example:443#a\n"
                               "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#b\n"
                               "vless://uuid@c.example:443?security=tls#c\n";
const QByteArray kOneLink = "trojan://pw@x.example:443#x";
const QString kPath = QStringLiteral("/s/aB3_-aB3_-");

std::vector<Outbound> load(std::chrono::milliseconds deadline = 3s)
{
    return velto::test::await(SubService::load(velto::test::testStore(), deadline)).records();
}

QStringList tags(const std::vector<Outbound> &list)
{
    QStringList result;
    for (const Outbound &record : list)
        result << QString::fromStdString(record.at("tag").get<std::string>());
    return result;
}

std::optional<QString> cache()
{
    return velto::test::testStore().read(keys::cachedServers);
}

// The text a caller shows for whatever load throws; empty when it returned.
QString failureText(std::chrono::milliseconds deadline = 3s)
{
    try {
        load(deadline);
    } catch (const std::exception &error) {
        return errorText(error);
    }
    return {};
}

} // namespace

class TestSubService : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    LoopbackServer *m_server = nullptr;

    void saveLink(const QString &pathAndQuery)
    {
        velto::test::testStore().write(keys::subUrl, m_server->url(pathAndQuery).toString());
    }
    // A cache of twenty servers from an earlier download.
    QString seedCache()
    {
        QByteArray body;
        for (int i = 0; i < 20; ++i)
            body += "trojan://pw@old" + QByteArray::number(i) + ".example:443#old\n";
        m_server->setRoute(QStringLiteral("/seed"), Route::text(200, body, "text/plain"));
        saveLink(QStringLiteral("/seed"));
        const auto list = load();
        [&] { QCOMPARE(list.size(), size_t(20)); }();
        saveLink(kPath);
        return cache().value_or(QString());
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        velto::test::openTestStore(m_dir->filePath(QStringLiteral("data")));
        m_server = new LoopbackServer(this);
        QVERIFY(m_server->listen());
    }
    void cleanup()
    {
        delete m_server;
        velto::test::openTestStore({});
        m_dir.reset();
    }

    // A good download: records with numbered tags, cached as their compact JSON; the link goes
    // out unchanged with the loader's User-Agent.
    void freshList_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("plain") << kThreeLinks << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("base64") << kThreeLinks.toBase64() << QByteArray("text/plain");
        QTest::newRow("base64 with line breaks around") << "\r\n" + kThreeLinks.toBase64() + "\n" << QByteArray();
    }
    void freshList()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        m_server->setRoute(kPath, Route::text(200, body, contentType));
        saveLink(kPath + QStringLiteral("?flag=1&x=%2F"));
        const auto list = load();
        QCOMPARE(tags(list), (QStringList{QStringLiteral("0-a"), QStringLiteral("1-b"), QStringLiteral("2-c")}));
        QCOMPARE(cache(), std::optional<QString>(QString::fromStdString(toCompactJson(Outbound(list)))));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().target, (kPath + QStringLiteral("?flag=1&x=%2F")).toUtf8());
        QCOMPARE(m_server->requests().first().headers.value("user-agent"), QByteArray("v2rayN/6.0"));

        // Offline later: the same records, tags as they were.
        delete m_server;
        m_server = nullptr;
        QVERIFY(load() == list);
        m_server = new LoopbackServer(this);
    }

    // A status other than 200 is the user's to read, cache or not; the cache stays.
    void statusOtherThan200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withCache");
        QTest::newRow("404 with cache") << 404 << true;
        QTest::newRow("404 without cache") << 404 << false;
        QTest::newRow("204 with cache") << 204 << true;
        QTest::newRow("500 without cache") << 500 << false;
        // Every final status, whatever Qt makes of it (407 is reported as a proxy error although
        // no proxy is used; a 3xx without Location is not followed).
        for (const int code : {300, 301, 302, 303, 307, 308, 401, 403, 404, 407, 429, 500, 503})
            QTest::addRow("%d with cache", code) << code << true;
    }
    void statusOtherThan200()
    {
        QFETCH(int, status);
        QFETCH(bool, withCache);
        const QString before = withCache ? seedCache() : QString();
        m_server->setRoute(kPath, Route::text(status, kThreeLinks, "text/plain"));
        saveLink(kPath);
        QCOMPARE(failureText(), QStringLiteral("لینک اشتراک پاسخ نداد (کد %1)").arg(status));
        QCOMPARE(cache(), withCache ? std::optional<QString>(before) : std::nullopt);
    }

    // Failures the cache covers: the last good list comes back untouched; without a cache, the
    // general error.
    void fallback_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withCache");
        for (const bool withCache : {true, false}) {
            const char *suffix = withCache ? " with cache" : " without cache";
            for (const char *kind : {"trickles past the deadline", "six redirects", "page without links",
                                     "nobody listens", "reset mid-body", "malformed utf-8", "not a url"})
                QTest::newRow((QByteArray(kind) + suffix).constData()) << QString::fromLatin1(kind) << withCache;
        }
    }
    void fallback()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withCache);
        const QString before = withCache ? seedCache() : QString();

        if (kind == QLatin1String("trickles past the deadline")) {
            Route route = Route::text(200, kThreeLinks, "text/plain");
            route.chunkBytes = 4;
            route.chunkDelay = 40ms; // no gap near the deadline; the whole takes ~1.2 s
            m_server->setRoute(kPath, route);
            saveLink(kPath);
        } else if (kind == QLatin1String("six redirects")) {
            m_server->setRoute(kPath, Route::text(200, kThreeLinks, "text/plain"));
            saveLink(m_server->addRedirectChain(QStringLiteral("/r"), 6, kPath));
        } else if (kind == QLatin1String("page without links")) {
            m_server->setRoute(kPath, Route::text(200, "<html><body>Welcome</body></html>", "text/html"));
            saveLink(kPath);
        } else if (kind == QLatin1String("nobody listens")) {
            saveLink(kPath);
            delete m_server;
            m_server = new LoopbackServer(this);
        } else if (kind == QLatin1String("reset mid-body")) {
            Route route = Route::text(200, kThreeLinks, "text/plain");
            route.resetMidBody = true;
            m_server->setRoute(kPath, route);
            saveLink(kPath);
        } else if (kind == QLatin1String("malformed utf-8")) {
            m_server->setRoute(kPath, Route::text(200, kThreeLinks + "\xff", "text/plain; charset=utf-8"));
            saveLink(kPath);
        } else if (kind == QLatin1String("not a url")) {
            velto::test::testStore().write(keys::subUrl, QStringLiteral("http://exa mple.com/s/x"));
        }

        if (withCache) {
            const auto list = load(500ms);
            QCOMPARE(list.size(), size_t(20));
            QCOMPARE(tags(list).first(), QStringLiteral("0-old"));
            QCOMPARE(tags(list).last(), QStringLiteral("19-old"));
        } else {
            QCOMPARE(failureText(500ms), QStringLiteral("Exception: سروری پیدا نشد (اینترنت یا API را چک کن)"));
        }
        // A late answer changes nothing.
        QTRY_COMPARE(m_server->openConnections(), 0);
        QCOMPARE(cache(), withCache ? std::optional<QString>(before) : std::nullopt);
    }

    void fiveRedirectsWork()
    {
        m_server->setRoute(kPath, Route::text(200, kThreeLinks, "text/plain"));
        saveLink(m_server->addRedirectChain(QStringLiteral("/r"), 5, kPath));
        QCOMPARE(load().size(), size_t(3));
    }

    // Without a declared charset, text is Latin-1: raw UTF-8 names arrive altered, escaped names
    // and Base64 bodies do not.
    void latin1Reading()
    {
        const QByteArray raw = "\xd8\xb3\xd8\xb1\xd9\x88\xd8\xb1"; // "سرور"
        const QByteArray body = "trojan://pw@a.example:443#" + raw + "\ntrojan://pw@b.example:443#%D8%B3%D8%B1%D9%88%D8%B1\n";
        m_server->setRoute(kPath, Route::text(200, body, "text/plain"));
        m_server->setRoute(QStringLiteral("/b64"), Route::text(200, body.toBase64(), "text/plain"));
        saveLink(kPath);
        const QString altered = QStringLiteral("0-") + QString::fromLatin1(raw);
        QCOMPARE(tags(load()), (QStringList{altered, QStringLiteral("1-سرور")}));
        saveLink(QStringLiteral("/b64"));
        QCOMPARE(tags(load()), (QStringList{QStringLiteral("0-سرور"), QStringLiteral("1-سرور")}));
    }

    // Every good download replaces the cache, also with fewer servers; a bad one keeps it.
    void cacheReplacedOnlyByGoodDownloads()
    {
        seedCache();
        m_server->setRoute(kPath, Route::text(200, kOneLink, "text/plain"));
        QCOMPARE(tags(load()), QStringList{QStringLiteral("0-x")});
        const QString one = cache().value_or(QString());
        QCOMPARE(one, QString::fromStdString(toCompactJson(Outbound(load()))));

        m_server->setRoute(kPath, Route::text(200, "nothing here", "text/plain"));
        QCOMPARE(tags(load()), QStringList{QStringLiteral("0-x")});
        QCOMPARE(cache(), std::optional<QString>(one));
    }

    // When the cache cannot be written, the download's servers are dropped with the error and
    // the old cache answers.
    void cacheWriteFails()
    {
        const QString before = seedCache();
        m_server->setRoute(kPath, Route::text(200, kOneLink, "text/plain"));
        const QString folder = QFileInfo(velto::test::testStore().filePath()).path();
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".moved")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(load().size(), size_t(20));
        QCOMPARE(cache(), std::optional<QString>(before));
    }

    // The body is read and the cache written on a worker; what the UI thread does to the store
    // meanwhile wins. A sign-out stays signed out (no link or list comes back to the file),
    // another link gets no list of the old one, a setting changed meanwhile is kept and the list
    // is cached beside it. The servers come back in every case, and the file is what the store
    // reads.
    void storeChangedWhileReading_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << QStringLiteral("nothing");
        QTest::newRow("sign-out") << QStringLiteral("sign-out");
        QTest::newRow("other link") << QStringLiteral("other link");
        QTest::newRow("setting") << QStringLiteral("setting");
    }
    void storeChangedWhileReading()
    {
        QFETCH(QString, change);
        const QString before = seedCache();
        m_server->setRoute(kPath, Route::text(200, kThreeLinks, "text/plain"));
        PreferenceStore &store = velto::test::testStore();
        const QString otherLink = m_server->url(QStringLiteral("/s/other-link-123")).toString();

        HeldJobs held;
        QCoro::Task<ServerList> loading = SubService::load(store, 3s, held.runner());
        QTRY_VERIFY(held.waiting());
        if (change == QLatin1String("sign-out"))
            store.clear();
        else if (change == QLatin1String("other link"))
            store.write(keys::subUrl, otherLink);
        else if (change == QLatin1String("setting"))
            store.write(keys::connectAtStart, QStringLiteral("1"));
        held.release();
        const auto list = velto::test::await(std::move(loading)).records();
        QCOMPARE(tags(list), (QStringList{QStringLiteral("0-a"), QStringLiteral("1-b"), QStringLiteral("2-c")}));

        const QString fresh = QString::fromStdString(toCompactJson(Outbound(list)));
        const std::optional<QString> link = store.read(keys::subUrl);
        if (change == QLatin1String("sign-out")) {
            QVERIFY(!link);
            QVERIFY(!cache());
        } else if (change == QLatin1String("other link")) {
            QCOMPARE(link, std::optional<QString>(otherLink));
            QCOMPARE(cache(), std::optional<QString>(before));
        } else {
            QCOMPARE(cache(), std::optional<QString>(fresh));
        }
        QCOMPARE(store.read(keys::connectAtStart).has_value(), change == QLatin1String("setting"));
        // What a new start reads is what this run's store holds.
        const QString file = store.filePath();
        PreferenceStore reread(file);
        for (const QString &key : {keys::subUrl, keys::statusUrl, keys::cachedServers, keys::connectAtStart})
            QCOMPARE(reread.read(key), store.read(key));
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("preferences.json")});
    }

    void damagedCache_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("not json") << QStringLiteral("[{\"tag\":") << QStringLiteral("[json.exception.parse_error.");
        QTest::newRow("object") << QStringLiteral("{\"tag\":\"0-a\"}") << QStringLiteral("[json.exception.type_error.");
        QTest::newRow("text") << QStringLiteral("\"servers\"") << QStringLiteral("[json.exception.type_error.");
        QTest::newRow("empty") << QString() << QStringLiteral("[json.exception.parse_error.");
    }
    void damagedCache()
    {
        QFETCH(QString, value);
        QFETCH(QString, prefix);
        saveLink(kPath);
        m_server->setRoute(kPath, Route::text(200, "no links", "text/plain"));
        velto::test::testStore().write(keys::cachedServers, value);
        const QString text = failureText();
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
    }

    // Only the array is checked; its elements come back as stored.
    void cacheElementsAsStored()
    {
        m_server->setRoute(kPath, Route::text(200, "no links", "text/plain"));
        saveLink(kPath);
        velto::test::testStore().write(keys::cachedServers, QStringLiteral("[1,{\"tag\":\"7-z\"}]"));
        const auto list = load();
        QCOMPARE(list.size(), size_t(2));
        QVERIFY(list[0] == Outbound(1));
        QCOMPARE(tags({list[1]}), QStringList{QStringLiteral("7-z")});
    }

    // No link: the user's error, and neither the network nor the cache is asked.
    void noLink_data()
    {
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("absent") << false;
        QTest::newRow("empty text") << true;
    }
    void noLink()
    {
        QFETCH(bool, emptyText);
        seedCache();
        if (emptyText)
            velto::test::testStore().write(keys::subUrl, QString());
        else
            velto::test::testStore().remove(keys::subUrl);
        const int before = m_server->requests().size();
        QCOMPARE(failureText(), QStringLiteral("لینک اشتراک تنظیم نشده"));
        QCOMPARE(m_server->requests().size(), before);
    }
};

QTEST_GUILESS_MAIN(TestSubService)
#include "test_sub_service.moc"

/*
 * Runs links through the subscription store against a real preference file in a temporary folder,
 * and checks both the returned text and what ends up stored. A link goes in through one awaited
 * call that returns nothing on success or a Persian message on refusal; a failure of the store
 * itself arrives as an exception. Success leaves two keys behind, the link and a status address
 * derived from it, and the link's presence is what counts as configured. The tests share one
 * global test store, reopened on a new folder before each test and data row, so they do not depend
 * on each other's order.
 */
#include "errors.h"
#include "test_store.h"
#include "preference_store.h"
#include "subscription_store.h"
#include "await.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velto;

namespace {

// Waits for the save to finish. No value means the link was accepted; a value is the message shown
// to the user. Exceptions pass through to the caller, which the store failure test relies on.
std::optional<QString> save(const QString &text)
{
    return velto::test::await(SubscriptionStore::saveLink(velto::test::testStore(), text));
}

// Reads from the open store, not from disk. No value means the key is absent, which differs from a
// key holding empty text.
std::optional<QString> stored(const QString &key)
{
    return velto::test::testStore().read(key);
}

// Shortest accepted token: ten characters, with a capital, a small letter, a digit, an underscore
// and a hyphen, so the whole mix is exercised at the lower limit.
const QString kToken10 = QStringLiteral("aB3_-aB3_-");
// Longest accepted token: forty characters. One more is refused.
const QString kToken40 = QString(40, QLatin1Char('Z'));

} // namespace

class TestSubscriptionStore : public QObject {
    Q_OBJECT
private:
    // Recreated for each test and data row; destroying it deletes the folder and the preference
    // file in it.
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Runs once, before the first test, and sends Qt's standard locations to test folders instead
    // of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each data row too, so each row begins in an empty folder. The
    // refusal rows need that: they expect both keys to be absent, not merely unchanged.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        velto::test::openTestStore(m_dir->path());
    }
    void cleanup()
    {
        // The store is pointed elsewhere before the folder goes, so the order of these two lines
        // matters.
        velto::test::openTestStore({});
        m_dir.reset();
    }

    // Accepted links: what is saved as the link and as the status address.
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("status");
        // Both addresses in each row are written out in full instead of being computed, so a row
        // does not repeat the logic it tests.
        const QString t = kToken10;
        QTest::newRow("token 10") << QStringLiteral("https://example.com/s/") + t
                                  << QStringLiteral("https://example.com/s/") + t
                                  << QStringLiteral("https://example.com/s/status/") + t;
        QTest::newRow("token 40") << QStringLiteral("https://example.com/s/") + kToken40
                                  << QStringLiteral("https://example.com/s/") + kToken40
                                  << QStringLiteral("https://example.com/s/status/") + kToken40;
        // The slash stays in the saved link but is not part of the token, so the status address
        // ends right after the token.
        QTest::newRow("one trailing slash") << QStringLiteral("https://example.com/s/") + t + QStringLiteral("/")
                                            << QStringLiteral("https://example.com/s/") + t + QStringLiteral("/")
                                            << QStringLiteral("https://example.com/s/status/") + t;
        // A port equal to the scheme's default drops out of the status address: 443 for https, 80
        // for http. Ports such as 8443 and 8080 stay. The saved link keeps its port either way.
        QTest::newRow("https 443") << QStringLiteral("https://example.com:443/s/") + t
                                   << QStringLiteral("https://example.com:443/s/") + t
                                   << QStringLiteral("https://example.com/s/status/") + t;
        QTest::newRow("https 8443") << QStringLiteral("https://example.com:8443/s/") + t
                                    << QStringLiteral("https://example.com:8443/s/") + t
                                    << QStringLiteral("https://example.com:8443/s/status/") + t;
        QTest::newRow("http") << QStringLiteral("http://10.0.0.7/s/") + t << QStringLiteral("http://10.0.0.7/s/") + t
                              << QStringLiteral("http://10.0.0.7/s/status/") + t;
        QTest::newRow("http 80") << QStringLiteral("http://example.com:80/s/") + t
                                 << QStringLiteral("http://example.com:80/s/") + t
                                 << QStringLiteral("http://example.com/s/status/") + t;
        QTest::newRow("http 8080") << QStringLiteral("http://example.com:8080/s/") + t
                                   << QStringLiteral("http://example.com:8080/s/") + t
                                   << QStringLiteral("http://example.com:8080/s/status/") + t;
        // The default depends on the scheme. Dropping 443 by its number alone would send this
        // status address to port 80.
        QTest::newRow("http 443 is not its default") << QStringLiteral("http://example.com:443/s/") + t
                                                     << QStringLiteral("http://example.com:443/s/") + t
                                                     << QStringLiteral("http://example.com:443/s/status/") + t;
        QTest::newRow("query and fragment kept in the link only")
            << QStringLiteral("https://example.com/s/") + t + QStringLiteral("?format=b64&x=%20#top")
            << QStringLiteral("https://example.com/s/") + t + QStringLiteral("?format=b64&x=%20#top")
            << QStringLiteral("https://example.com/s/status/") + t;
        QTest::newRow("spaces and line breaks around")
            << QStringLiteral(" \r\n\t https://example.com/s/") + t + QStringLiteral("  \n")
            << QStringLiteral("https://example.com/s/") + t << QStringLiteral("https://example.com/s/status/") + t;
        // U+FEFF is not white space to Qt, so QString::trimmed alone would leave it in front of
        // the scheme. The other characters here are Unicode spaces or separators.
        QTest::newRow("unicode spaces and byte-order mark around")
            << QStringLiteral("\uFEFF\u00A0\u3000https://example.com/s/") + t + QStringLiteral("\u2028\u202F")
            << QStringLiteral("https://example.com/s/") + t << QStringLiteral("https://example.com/s/status/") + t;
        QTest::newRow("user information left out of the status address")
            << QStringLiteral("https://user:pw@example.com/s/") + t << QStringLiteral("https://user:pw@example.com/s/") + t
            << QStringLiteral("https://example.com/s/status/") + t;
        // The token is judged and used decoded: %41 is A, giving Abcdefghij, ten characters.
        // Undecoded, the percent sign would not fit the token. The saved link keeps its escape.
        QTest::newRow("escaped letter read as the letter")
            << QStringLiteral("https://example.com/s/%41bcdefghij") << QStringLiteral("https://example.com/s/%41bcdefghij")
            << QStringLiteral("https://example.com/s/status/Abcdefghij");
        // QUrl::host() returns an IPv6 address without brackets, so an address built from host and
        // port must put them back, or the port runs into the host.
        QTest::newRow("ipv6 host keeps its brackets")
            << QStringLiteral("http://[2001:db8::1]:8080/s/") + t << QStringLiteral("http://[2001:db8::1]:8080/s/") + t
            << QStringLiteral("http://[2001:db8::1]:8080/s/status/") + t;
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QFETCH(QString, status);
        // No message means accepted. The store is then checked for both keys, since a save that
        // wrote only the link would leave the status address missing.
        QCOMPARE(save(text), std::nullopt);
        QCOMPARE(stored(keys::subUrl), std::optional<QString>(link));
        QCOMPARE(stored(keys::statusUrl), std::optional<QString>(status));
        QVERIFY(velto::test::await(SubscriptionStore::isConfigured(velto::test::testStore())));
        // Persisted, not only remembered.
        QCOMPARE(PreferenceStore(velto::test::testStore().filePath()).read(keys::subUrl), std::optional<QString>(link));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString t = kToken10;
        // Two messages split the refusals: this one when the text is not a usable http or https
        // address, the next when the address is fine but its path is not /s/ plus a token.
        const QString invalid = QStringLiteral("لینک اشتراک نامعتبر است");
        const QString path = QStringLiteral("لینک اشتراک نامعتبر است (باید …/s/TOKEN باشد)");
        QTest::newRow("empty") << QString() << invalid;
        QTest::newRow("white space only") << QStringLiteral(" \n ") << invalid;
        QTest::newRow("no scheme") << QStringLiteral("example.com/s/") + t << invalid;
        // QUrl lowercases the scheme while parsing, so a check on the parsed scheme would accept
        // this row and the next. The spelling in the text itself counts.
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://example.com/s/") + t << invalid;
        QTest::newRow("Http") << QStringLiteral("Http://example.com/s/") + t << invalid;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/s/") + t << invalid;
        QTest::newRow("vless") << QStringLiteral("vless://example.com/s/") + t << invalid;
        QTest::newRow("empty host") << QStringLiteral("https:///s/") + t << invalid;
        QTest::newRow("space in host") << QStringLiteral("https://exa mple.com/s/") + t << invalid;
        // Ports end at 65535.
        QTest::newRow("port too large") << QStringLiteral("https://example.com:70000/s/") + t << invalid;
        // One character below the minimum of ten; the next row is one above the maximum of forty.
        QTest::newRow("token 9") << QStringLiteral("https://example.com/s/") + t.left(9) << path;
        QTest::newRow("token 41") << QStringLiteral("https://example.com/s/") + kToken40 + QStringLiteral("a") << path;
        // Eleven characters, so the length is fine and the dot alone causes the refusal.
        QTest::newRow("token with a dot") << QStringLiteral("https://example.com/s/abcde.fghij") << path;
        // Decoded, %2F is a slash that would split the token into two path parts. It must not pass
        // as a token character.
        QTest::newRow("escaped slash in token") << QStringLiteral("https://example.com/s/abcde%2Ffghij") << path;
        QTest::newRow("two trailing slashes") << QStringLiteral("https://example.com/s/") + t + QStringLiteral("//") << path;
        QTest::newRow("deeper path") << QStringLiteral("https://example.com/s/") + t + QStringLiteral("/x") << path;
        QTest::newRow("prefixed path") << QStringLiteral("https://example.com/api/s/") + t << path;
        QTest::newRow("capital S") << QStringLiteral("https://example.com/S/") + t << path;
        QTest::newRow("no path") << QStringLiteral("https://example.com") << path;
        // The path here is just /s/, so the token is empty; the query is not searched for one.
        QTest::newRow("token in the query") << QStringLiteral("https://example.com/s/?t=") + t << path;
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(save(text), std::optional<QString>(message));
        QVERIFY(!stored(keys::subUrl));
        QVERIFY(!stored(keys::statusUrl));
        QVERIFY(!velto::test::await(SubscriptionStore::isConfigured(velto::test::testStore())));
    }

    // A refused link changes nothing; a new link replaces both keys but keeps the cache; sign-out
    // empties everything.
    void lifecycle()
    {
        const QString first = QStringLiteral("https://one.example/s/") + kToken10;
        const QString second = QStringLiteral("https://two.example:8443/s/") + kToken40;
        QCOMPARE(save(first), std::nullopt);
        // Neither this entry nor the next is written by saving a link. They show that a new link
        // leaves other keys alone and that sign-out clears even a key it has no name for.
        velto::test::testStore().write(keys::cachedServers, QStringLiteral("[{\"tag\":\"0-a\"}]"));
        velto::test::testStore().write(QStringLiteral("other"), QStringLiteral("x"));

        // The token has five characters, so this is refused. The link and the status address must
        // both still be those of the first link.
        QCOMPARE(save(QStringLiteral("https://two.example/s/short")), std::optional<QString>(QStringLiteral("لینک اشتراک نامعتبر است (باید …/s/TOKEN باشد)")));
        QCOMPARE(stored(keys::subUrl), std::optional<QString>(first));
        QCOMPARE(stored(keys::statusUrl), std::optional<QString>(QStringLiteral("https://one.example/s/status/") + kToken10));

        QCOMPARE(save(second), std::nullopt);
        QCOMPARE(stored(keys::subUrl), std::optional<QString>(second));
        QCOMPARE(stored(keys::statusUrl), std::optional<QString>(QStringLiteral("https://two.example:8443/s/status/") + kToken40));
        QCOMPARE(stored(keys::cachedServers), std::optional<QString>(QStringLiteral("[{\"tag\":\"0-a\"}]")));

        velto::test::await(SubscriptionStore::signOut(velto::test::testStore()));
        QVERIFY(!velto::test::await(SubscriptionStore::isConfigured(velto::test::testStore())));
        for (const QString &key : {keys::subUrl, keys::statusUrl, keys::cachedServers, QStringLiteral("other")})
            QVERIFY(!stored(key));
        // Empty on disk as well.
        const PreferenceStore reopened(velto::test::testStore().filePath());
        QVERIFY(!reopened.read(keys::cachedServers) && !reopened.read(QStringLiteral("other")));
    }

    // A damaged store that was set aside still holds the link and its token: sign-out removes
    // every such copy, and nothing else in the folder.
    void signOutRemovesSetAsideCopies()
    {
        const QDir folder(m_dir->path());
        // The file closes when the lambda returns, so its bytes are on disk before the store is
        // opened. QVERIFY leaves only the lambda, not the test, though the failure is still
        // recorded.
        const auto writeFile = [&](const QString &name, const QByteArray &bytes) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // The closing brace is left out, so this does not parse as JSON and the store treats it as
        // damaged.
        const QByteArray secret = "{\"sub_url\":\"https://one.example/s/" + kToken10.toUtf8() + "\"";
        writeFile(QStringLiteral("preferences.json.corrupt-20250101-120000"), secret);
        writeFile(QStringLiteral("preferences.json.corrupt-20250101-120000-2"), secret);
        // Shares the prefix of the set-aside copies but has no timestamp after it, so removal by
        // prefix alone would wrongly delete it.
        writeFile(QStringLiteral("preferences.json.corrupt-notes.txt"), "kept");
        writeFile(QStringLiteral("system_proxy_on"), "kept");
        writeFile(QStringLiteral("preferences.json"), secret); // damaged: moved aside when opened
        // The store opened in init saw an empty folder. Opening again makes it read the damaged
        // file and set it aside, which adds a third copy to the two written above.
        velto::test::openTestStore(m_dir->path());
        QVERIFY(velto::test::testStore().movedAside());
        QCOMPARE(save(QStringLiteral("https://one.example/s/") + kToken10), std::nullopt);

        velto::test::await(SubscriptionStore::signOut(velto::test::testStore()));
        // Hidden files are listed too, so leftovers of that kind would show. The preference file
        // itself remains after sign-out, while the three copies are gone.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("preferences.json"), QStringLiteral("preferences.json.corrupt-notes.txt"),
                              QStringLiteral("system_proxy_on")}));
    }

    // A store that cannot be written: the user reads the failure in Persian, without the prefix
    // of the app's general errors.
    void storeFailureIsPersian()
    {
        // A folder cannot be created beneath a regular file, so this fails without depending on
        // permissions.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString folder = blocker + QStringLiteral("/velto");
        // Opening stands outside the try block: it has to succeed even here, and the failure is
        // expected from the save. If the save did not throw, the text would stay empty and the
        // comparison would fail.
        velto::test::openTestStore(folder);
        QString text;
        try {
            save(QStringLiteral("https://one.example/s/") + kToken10);
        } catch (const std::exception &error) {
            text = errorText(error);
        }
        QCOMPARE(text, QStringLiteral("پوشه تنظیمات ساخته نشد (%1)").arg(QDir::toNativeSeparators(folder)));
    }

    // Presence decides, whatever the text.
    void configuredByPresence()
    {
        QVERIFY(!velto::test::await(SubscriptionStore::isConfigured(velto::test::testStore())));
        // An empty text still creates the key, so the answer changes from not configured to
        // configured.
        velto::test::testStore().write(keys::subUrl, QString());
        QVERIFY(velto::test::await(SubscriptionStore::isConfigured(velto::test::testStore())));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSubscriptionStore)
#include "test_subscription_store.moc"

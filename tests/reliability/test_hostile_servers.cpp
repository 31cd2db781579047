// The loader and the two services against servers that misbehave on purpose. Each hostile answer
// carries content that would be accepted if the guard in question were missing (the recovery
// step of every row proves that the content itself is good).
#include "errors.h"
#include "test_store.h"
#include "preference_store.h"
#include "status_service.h"
#include "sub_service.h"
#include "update_service.h"
#include "await.h"
#include "loopback_server.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace velto;
using namespace velto::test;
using namespace std::chrono_literals;

namespace {

// Time limit passed to the loader and to both services in the hostile rows. It must stay far below
// the 30 s header delay of Silent and below the time that Trickle needs: kStatus, the shortest
// content with 51 bytes, takes about 5 s at one byte per 100 ms.
constexpr std::chrono::milliseconds kLimit = 1500ms;

// Two links, so that a fresh list (2 records) can be told from kCache (1 record). They hold no
// double quote, which decides where BadUtf8 puts its stray byte.
const QByteArray kLinks = "trojan://pw@fresh1.example:443#fresh-one\n"
                          "vless://uuid@fresh2.example:443?security=tls#fresh-two\n";
const QByteArray kStatus = R"({"state":"active","days_left":5,"announce":"hello"})";
const QByteArray kUpdate = R"({"app":"velto","code":9,"version":"9.0","notes":"new"})";
// What an earlier good download left in the store.
const QString kCache = QStringLiteral(R"([{"type":"trojan","tag":"0-old","server":"old.example","server_port":443,"password":"pw"}])");

// gzip of `head` followed by `fillerMegabytes` MB of line breaks, made piece by piece.
QByteArray gzip(const QByteArray &head, int fillerMegabytes)
{
    z_stream stream{};
    // For zlib, 15 is the largest window and the added 16 selects a gzip header and trailer
    // instead of the zlib ones. On failure the result is empty.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray filler(1 << 20, '\n');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    // Piece 0 is the head and the others are filler, so the loop makes fillerMegabytes + 1 rounds.
    // With 0 the head is the only piece and is finished at once.
    for (int i = 0; i <= fillerMegabytes; ++i) {
        const QByteArray &piece = i == 0 ? head : filler;
        // next_in is not const in zlib's usual declaration, hence the cast; deflate only reads its
        // input.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(piece.size());
        const int flush = i == fillerMegabytes ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        // One call may fill the 64 KiB buffer before the input is used up, so the call is
        // repeated. On the last piece it goes on until Z_STREAM_END, since compressed data can
        // still be waiting inside the stream after avail_in reaches 0; stopping earlier would cut
        // off the gzip trailer.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            rc = deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_in > 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

// The hostile ways to answer, each armed with the content a good answer would have.
enum class Hostile {
    Endless, Trickle, Silent, Huge, HugeUnannounced, GzipBomb, RedirectLoop, RedirectFile,
    RedirectData, HtmlPage, NestedJson, BadUtf8, ResetMidBody
};

// Both answers are for the same path. A test installs the route first, expects it to be refused,
// then swaps in the benign one and expects it to be taken.
struct Armed {
    Route route;
    Route benign; // the same content without the trap
};

// Starts from a route with just the content type and lets each case add its trap. The path matters
// only to the redirect loop, and fileWithGood only to the redirect to file:.
Armed arm(Hostile kind, const QByteArray &good, const QByteArray &contentType, const QString &path,
          const QString &fileWithGood)
{
    Armed armed;
    armed.benign = Route::text(200, good, contentType);
    // A reference, so the cases that assign a whole new Route to r also drop the Content-Type
    // header appended here.
    Route &r = armed.route;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    switch (kind) {
    case Hostile::Endless:
        r.body = good;
        r.endless = true;
        break;
    case Hostile::Trickle:
        // The whole exchange has one limit, not just the pause between bytes.
        r.body = good;
        r.chunkBytes = 1;
        r.chunkDelay = 100ms;
        break;
    case Hostile::Silent:
        r.body = good;
        // Twenty times kLimit, so the reader's own limit has to end the wait.
        r.headerDelay = 30s;
        break;
    case Hostile::Huge:
    case Hostile::HugeUnannounced:
        // Line breaks are blank lines to a list of links and white space after a JSON value, so
        // the padding leaves the content itself good.
        r.body = good + QByteArray(100 << 20, '\n');
        // With the length announced a reader can refuse before the body; without it, it has to
        // count the bytes as they arrive.
        r.contentLength = kind == Hostile::Huge;
        break;
    case Hostile::GzipBomb:
        // Under 1 MB on the wire, 256 MB inflated; the good content leads, so only the size can
        // make it fail.
        r.body = gzip(good, 256);
        r.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        // The benign answer is compressed too, so the recovery step shows that gzip as such is
        // accepted and only the inflated size was refused.
        armed.benign.body = gzip(good, 0);
        armed.benign.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        break;
    case Hostile::RedirectLoop:
        r = Route::redirect(path);
        break;
    case Hostile::RedirectFile:
        r = Route::redirect(QUrl::fromLocalFile(fileWithGood).toString());
        break;
    case Hostile::RedirectData:
        r = Route::redirect(QStringLiteral("data:") + QString::fromLatin1(contentType) + QStringLiteral(";base64,")
                            + QString::fromLatin1(good.toBase64()));
        break;
    case Hostile::HtmlPage:
        r = Route::text(200, "<!DOCTYPE html><html><body><h1>Sign in</h1><a href=\"vless://x\">x</a></body></html>",
                        "text/html; charset=utf-8");
        break;
    case Hostile::NestedJson:
        // The brackets balance, so this is well-formed JSON of 800,000 bytes; a parser that
        // recursed once per level would need 400,000 nested calls.
        r.body = QByteArray(400000, '[') + QByteArray(400000, ']');
        break;
    case Hostile::BadUtf8: {
        r.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8"))};
        // one stray byte inside an otherwise good answer
        QByteArray body = good;
        // The byte 0xFF never occurs in valid UTF-8. In the JSON answers it lands after the first
        // quote, at index 2 and so inside the first key; the links have no quote, so it goes after
        // the first '#', into a server's name.
        body.insert(body.indexOf('"') >= 0 ? body.indexOf('"') + 1 : body.indexOf('#') + 1, '\xff');
        r.body = body;
        break;
    }
    case Hostile::ResetMidBody:
        // the first half alone is a complete good answer
        r.body = good + QByteArray(good.size() * 3, ' ');
        // The body is four times as long as the good content. For kStatus that is 204 bytes, and
        // the first 102 already hold all 51 good ones, so accepting them would mean taking a
        // broken transfer for a finished one.
        r.resetMidBody = true;
        break;
    }
    return armed;
}

void addHostileRows()
{
    QTest::addColumn<Hostile>("kind");
    QTest::newRow("never-ending body") << Hostile::Endless;
    QTest::newRow("body trickles past the time limit") << Hostile::Trickle;
    QTest::newRow("no answer at all") << Hostile::Silent;
    QTest::newRow("100 MB body with its length") << Hostile::Huge;
    QTest::newRow("100 MB body without a length") << Hostile::HugeUnannounced;
    QTest::newRow("gzip bomb") << Hostile::GzipBomb;
    QTest::newRow("redirect loop") << Hostile::RedirectLoop;
    QTest::newRow("redirect to file:") << Hostile::RedirectFile;
    QTest::newRow("redirect to data:") << Hostile::RedirectData;
    QTest::newRow("HTML page") << Hostile::HtmlPage;
    QTest::newRow("deeply nested JSON") << Hostile::NestedJson;
    QTest::newRow("invalid UTF-8 under a UTF-8 charset") << Hostile::BadUtf8;
    QTest::newRow("connection reset mid-body") << Hostile::ResetMidBody;
}

// Turns the outcome of one load into text. A load that does not throw gives "(returned)", so the
// comparison in the test fails with a readable value.
QString loadFailure()
{
    try {
        velto::test::await(SubService::load(velto::test::testStore(), kLimit));
    } catch (const std::exception &error) {
        return errorText(error);
    }
    return QStringLiteral("(returned)");
}

// A file that cannot be opened gives "(missing)", so it does not compare equal to an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// Lets QTest keep the enum in a data column. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Hostile)

class TestHostileServers : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_goodFile;

    // A file that holds `content`; a redirect to file: must never read it.
    QString goodFile(const QByteArray &content)
    {
        QFile file(m_dir.filePath(QStringLiteral("bait.txt")));
        // QVERIFY contains a bare return, which a function returning QString cannot have, so it
        // sits in a lambda of its own. A failure leaves only the lambda, but the test is still
        // marked as failed.
        [&] { QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate)); }();
        file.write(content);
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        velto::test::openTestStore(m_dir.filePath(QStringLiteral("profile")));
    }
    // Runs before every data row, so no address or cached list carries over from the row before.
    void init() { velto::test::testStore().clear(); }
    void cleanupTestCase() { velto::test::openTestStore({}); }

    void loader_data() { addHostileRows(); }
    void loader()
    {
        QFETCH(Hostile, kind);
        LoopbackServer server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/s/abcdefghijk");
        const Armed armed = arm(kind, kLinks, "text/plain; charset=utf-8", path, goodFile(kLinks));
        server.setRoute(path, armed.route);
        auto &store = velto::test::testStore();
        store.write(keys::subUrl, server.url(path).toString());

        // Without a cache: the general error, and nothing cached.
        QCOMPARE(loadFailure(), QStringLiteral("Exception: سروری پیدا نشد (اینترنت یا API را چک کن)"));
        // A list that was only partly read must not have been stored either.
        QVERIFY(!store.read(keys::cachedServers));

        // With a cache: the cached list as stored, the file on disk untouched.
        store.write(keys::cachedServers, kCache);
        // Taken after the cache was written and before the load, so any rewrite of the file with
        // other bytes during the failed load shows.
        const QByteArray before = fileBytes(store.filePath());
        const std::vector<Outbound> list = velto::test::await(SubService::load(velto::test::testStore(), kLimit)).records();
        QCOMPARE(QString::fromStdString(Outbound(list).dump()), kCache);
        QCOMPARE(fileBytes(store.filePath()), before);
        // A second store object on the same file checks what is on disk, not what the first one
        // holds in memory.
        QCOMPARE(PreferenceStore(store.filePath()).read(keys::cachedServers), std::optional<QString>(kCache));

        // The same content, served plainly, is taken: the guard above made the difference.
        server.setRoute(path, armed.benign);
        // Falling back to the cache would give 1 here.
        QCOMPARE(velto::test::await(SubService::load(velto::test::testStore(), kLimit)).size(), std::size_t(2));
        QVERIFY(store.read(keys::cachedServers).value_or(QString()).contains(QStringLiteral("fresh2.example")));
    }

    void status_data() { addHostileRows(); }
    void status()
    {
        QFETCH(Hostile, kind);
        LoopbackServer server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/s/status/abcdefghijk");
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        const Armed armed = arm(kind, kStatus, "application/json", path, goodFile(kStatus));
        server.setRoute(path, armed.route);
        velto::test::testStore().write(keys::statusUrl, server.url(path).toString());

        // Unlike the loader, the poll reports a refused answer as an empty result and does not
        // throw.
        QCOMPARE(velto::test::await(StatusService::poll(velto::test::testStore(), origin, kLimit)).has_value(), false);

        server.setRoute(path, armed.benign);
        const auto info = velto::test::await(StatusService::poll(velto::test::testStore(), origin, kLimit));
        QVERIFY(info);
        QCOMPARE(info->state, QStringLiteral("active"));
    }

    void update_data() { addHostileRows(); }
    void update()
    {
        QFETCH(Hostile, kind);
        LoopbackServer server;
        QVERIFY(server.listen());
        // The check is given only an origin, so this has to be the path that the service asks for
        // by itself; with another one the recovery step below would fail.
        const QString path = QStringLiteral("/dl/velto-version.json");
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        const Armed armed = arm(kind, kUpdate, "application/json", path, goodFile(kUpdate));
        server.setRoute(path, armed.route);

        QCOMPARE(velto::test::await(UpdateService::check(origin, kLimit)).has_value(), false);

        server.setRoute(path, armed.benign);
        const auto info = velto::test::await(UpdateService::check(origin, kLimit));
        QVERIFY(info);
        QCOMPARE(info->version, QStringLiteral("9.0"));
    }

    // Deep nesting inside a field that wants text: the answer is still read, the field in text form.
    void statusWithDeeplyNestedNote()
    {
        LoopbackServer server;
        QVERIFY(server.listen());
        const QString path = QStringLiteral("/s/status/abcdefghijk");
        const int depth = 400000;
        server.setRoute(path, Route::text(200, R"({"state":"active","announce":)" + QByteArray(depth, '[')
                                                   + QByteArray(depth, ']') + "}", "application/json"));
        velto::test::testStore().write(keys::statusUrl, server.url(path).toString());
        // A limit of 5 s instead of kLimit, because this large answer has to be read to its end
        // and accepted.
        const auto info = velto::test::await(StatusService::poll(velto::test::testStore(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()), 5s));
        QVERIFY(info);
        QCOMPARE(info->state, QStringLiteral("active"));
        // 800,000 characters: the text form keeps each bracket and adds nothing.
        QCOMPARE(info->announce.size(), qsizetype(2 * depth));
    }
};

QTEST_GUILESS_MAIN(TestHostileServers)
#include "test_hostile_servers.moc"

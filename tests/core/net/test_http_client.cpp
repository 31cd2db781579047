/*
 * Runs HttpClient against a loopback server inside the test process and checks what a caller gets
 * back. An empty optional from fetch means the exchange failed, while a response with an error
 * status still counts as an answer. Each test sets a route on a server made fresh by init, fetches
 * it, and compares the response and often what the server saw. The charset tests also call the
 * decoding functions directly, without the network.
 */
#include "http_client.h"
#include "await.h"
#include "loopback_server.h"

#include <QCoro/QCoroTask>
#include <QStandardPaths>
#include <QTest>

using namespace velto;
using namespace velto::test;
using namespace std::chrono_literals;

namespace {

// Waits for the whole request, so the tests read as plain sequential code. The defaults are
// generous; a test that checks a limit passes its own.
std::optional<HttpResponse> fetch(const QUrl &url, std::chrono::milliseconds deadline = 5s,
                                   qint64 cap = kServiceBodyCap, bool decode = true)
{
    HttpRequest request;
    request.url = url;
    request.userAgent = QByteArrayLiteral("Velto/1.0");
    request.deadline = deadline;
    request.maxBodyBytes = cap;
    request.decode = decode;
    return velto::test::await(HttpClient::get(request));
}

// A route that sends its body in pieces, to stretch one answer over time: 30 bytes in chunks of 1
// with 60 ms between them take about 1.8 seconds.
Route trickle(QByteArray body, int chunkBytes, std::chrono::milliseconds delay)
{
    Route route = Route::text(200, std::move(body), "text/plain");
    route.chunkBytes = chunkBytes;
    route.chunkDelay = delay;
    return route;
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private:
    LoopbackServer *m_server = nullptr;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A new server for every row, so request counts and routes start from nothing.
    void init()
    {
        m_server = new LoopbackServer(this);
        QVERIFY(m_server->listen());
    }

    void cleanup()
    {
        // Deleted here rather than left to the parent object, which lives until all tests have
        // run; its routes and counts go with it.
        delete m_server;
        m_server = nullptr;
    }

    // Answers of any status come back with their body; the request carries its User-Agent, the
    // query, and goes straight to the server although the environment names a proxy.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << 200 << QByteArray("hello");
        QTest::newRow("404") << 404 << QByteArray("missing");
        // The body is empty but present: the comparison in answers expects an optional holding an
        // empty string, not an empty optional.
        QTest::newRow("204") << 204 << QByteArray();
        QTest::newRow("500") << 500 << QByteArray("oops");
        QTest::newRow("400") << 400 << QByteArray("bad");
        QTest::newRow("403") << 403 << QByteArray("no");
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->setRoute(QStringLiteral("/a"), Route::text(status, body, "text/plain"));
        // The route is set for the path alone. The query must arrive as written, with %20 still
        // encoded, as the target compared below shows.
        const auto response = fetch(m_server->url(QStringLiteral("/a?x=1&y=%20")));
        QVERIFY(response);
        QCOMPARE(response->status, status);
        QCOMPARE(response->body, std::optional<QString>(QString::fromLatin1(body)));
        // Exactly one request: an error status such as 500 must not be tried again.
        QCOMPARE(m_server->requests().size(), 1);
        const SeenRequest seen = m_server->requests().first();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.target, QByteArray("/a?x=1&y=%20"));
        QCOMPARE(seen.headers.value("user-agent"), QByteArray("Velto/1.0"));
    }

    // Five redirects are followed and the sixth is refused; the rows stand on both sides of that
    // limit.
    void redirects_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("answered");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("5") << 5 << true;
        QTest::newRow("6") << 6 << false;
        QTest::newRow("9") << 9 << false;
    }
    void redirects()
    {
        QFETCH(int, hops);
        QFETCH(bool, answered);
        m_server->setRoute(QStringLiteral("/end"), Route::text(200, "done", "text/plain"));
        // Builds the given number of redirects, the last leading to /end, and returns the path of
        // the first.
        const QString first = m_server->addRedirectChain(QStringLiteral("/r"), hops, QStringLiteral("/end"));
        const auto response = fetch(m_server->url(first));
        QCOMPARE(response.has_value(), answered);
        if (answered) {
            QCOMPARE(response->status, 200);
            QCOMPARE(response->body, std::optional<QString>(QStringLiteral("done")));
            QCOMPARE(m_server->hits(QStringLiteral("/end")), 1);
        } else {
            // The target was never asked, so the request failed at the limit and not after
            // reaching the end.
            QCOMPARE(m_server->hits(QStringLiteral("/end")), 0);
        }
    }

    // Only http and https are followed; anything else is a failed request.
    void redirectToOtherScheme_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x");
        QTest::newRow("data") << QStringLiteral("data:text/plain,hi");
    }
    void redirectToOtherScheme()
    {
        QFETCH(QString, location);
        m_server->setRoute(QStringLiteral("/go"), Route::redirect(location));
        // The first answer comes over http, so only the check on the redirect's target can make
        // this fail.
        QVERIFY(!fetch(m_server->url(QStringLiteral("/go"))));
    }

    // Addresses refused as they are given, without a redirect. The relative and the empty one have
    // no scheme at all.
    void onlyWebUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/hostname"));
        QTest::newRow("data") << QUrl(QStringLiteral("data:text/plain,hi"));
        QTest::newRow("relative") << QUrl(QStringLiteral("/s/abc"));
        QTest::newRow("empty") << QUrl();
    }
    void onlyWebUrls()
    {
        QFETCH(QUrl, url);
        QVERIFY(!fetch(url));
    }

    // The deadline covers the whole exchange: a body that keeps trickling fails even though no
    // single gap reaches the deadline; the abandoned connection is closed.
    void deadline_data()
    {
        QTest::addColumn<int>("headerDelayMs");
        QTest::addColumn<int>("chunkDelayMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<bool>("answered");
        // 30 one-byte chunks at 60 ms need about 1800 ms, far past the 400 ms allowed, though each
        // gap is short. At 20 ms they need about 600 ms and fit well within 5000.
        QTest::newRow("trickle past") << 0 << 60 << 400 << false;
        QTest::newRow("trickle within") << 0 << 20 << 5000 << true;
        // Here the body is not the problem: the headers alone take 800 ms against a deadline of
        // 300.
        QTest::newRow("slow headers") << 800 << 0 << 300 << false;
    }
    void deadline()
    {
        QFETCH(int, headerDelayMs);
        QFETCH(int, chunkDelayMs);
        QFETCH(int, deadlineMs);
        QFETCH(bool, answered);
        Route route = trickle(QByteArray(30, 'z'), 1, std::chrono::milliseconds(chunkDelayMs));
        route.headerDelay = std::chrono::milliseconds(headerDelayMs);
        m_server->setRoute(QStringLiteral("/slow"), route);
        const auto response = fetch(m_server->url(QStringLiteral("/slow")), std::chrono::milliseconds(deadlineMs));
        QCOMPARE(response.has_value(), answered);
        if (answered)
            QCOMPARE(response->body, std::optional<QString>(QString(30, QLatin1Char('z'))));
        // The server notices a closed connection through its own events, so the count is polled
        // and not read once.
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    // The cap is inclusive: 1000 bytes pass and 1001 fail. A declared length can be judged from
    // the headers, an undeclared one only by counting what arrives, so both ways are tried.
    void bodyCap_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<bool>("answered");
        QTest::newRow("at cap") << 1000 << true << true;
        QTest::newRow("over cap, declared") << 1001 << true << false;
        QTest::newRow("at cap, undeclared") << 1000 << false << true;
        QTest::newRow("over cap, undeclared") << 1001 << false << false;
    }
    void bodyCap()
    {
        QFETCH(int, size);
        QFETCH(bool, declared);
        QFETCH(bool, answered);
        Route route = Route::text(200, QByteArray(size, 'b'), "text/plain");
        // Without a Content-Length the client cannot know the size beforehand.
        route.contentLength = declared;
        m_server->setRoute(QStringLiteral("/big"), route);
        const auto response = fetch(m_server->url(QStringLiteral("/big")), 5s, 1000);
        QCOMPARE(response.has_value(), answered);
    }

    // A body without end stops at the cap instead of filling memory.
    void endlessBody()
    {
        Route route;
        route.endless = true;
        m_server->setRoute(QStringLiteral("/endless"), route);
        // The long deadline leaves time to reach the cap, so that the cap and not the clock is
        // meant to end the request.
        QVERIFY(!fetch(m_server->url(QStringLiteral("/endless")), 20s, kServiceBodyCap));
        QTRY_COMPARE(m_server->openConnections(), 0);
    }

    void brokenConnections()
    {
        Route route = Route::text(200, QByteArray(4000, 'r'), "text/plain");
        // The connection breaks after part of the body; what had arrived must not be handed out as
        // a complete answer.
        route.resetMidBody = true;
        m_server->setRoute(QStringLiteral("/reset"), route);
        QVERIFY(!fetch(m_server->url(QStringLiteral("/reset"))));

        // Nothing listens on the port of a closed server.
        auto *closed = new LoopbackServer;
        // Listening first gets a real port number from the system; once the server is deleted, a
        // connection to that port is refused.
        QVERIFY(closed->listen());
        const QUrl url = closed->url(QStringLiteral("/x"));
        delete closed;
        QVERIFY(!fetch(url));
    }

    // Each row gives a content type, the raw bytes, whether they decode, and the text expected.
    // The rows show the choice of charset: a declared one counts first, JSON without one is UTF-8,
    // and everything else falls back to Latin-1.
    void charset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // Two bytes that are one letter in UTF-8 but two characters in Latin-1, so the result
        // tells which charset was used.
        const QByteArray seen = "\xd8\xb3"; // "س" in UTF-8
        const QString sin = QStringLiteral("س");
        QTest::newRow("declared utf-8") << QByteArray("text/plain; charset=utf-8") << seen << true << sin;
        QTest::newRow("declared UTF-8 quoted") << QByteArray("text/plain;charset=\"UTF-8\"") << seen << true << sin;
        QTest::newRow("json without charset") << QByteArray("application/json") << seen << true << sin;
        // Media type names ignore case, and neither the space before the semicolon nor a foreign
        // parameter may hide the JSON type.
        QTest::newRow("json in capitals") << QByteArray("Application/JSON ; foo=bar") << seen << true << sin;
        QTest::newRow("text without charset") << QByteArray("text/plain") << seen << true << QString::fromLatin1(seen);
        QTest::newRow("no content type") << QByteArray() << seen << true << QString::fromLatin1(seen);
        // A charset the client does not know is no failure: the bytes are read as Latin-1.
        QTest::newRow("unknown charset") << QByteArray("text/plain; charset=windows-1256") << seen << true << QString::fromLatin1(seen);
        // The declared charset wins over the JSON default; as UTF-8 this lone byte would be
        // malformed.
        QTest::newRow("json declared latin1") << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("\xe9") << true << QStringLiteral("é");
        QTest::newRow("latin1 alias") << QByteArray("text/plain; charset=latin1") << QByteArray("\xe9") << true << QStringLiteral("é");
        QTest::newRow("ascii") << QByteArray("text/plain; charset=us-ascii") << QByteArray("abc") << true << QStringLiteral("abc");
        // ASCII ends at 0x7F, so this byte fails the body here, although the same byte passes as
        // Latin-1.
        QTest::newRow("non-ascii under ascii") << QByteArray("text/plain; charset=US-ASCII") << QByteArray("ab\xe9") << false << QString();
        // The byte order mark stays in the text as U+FEFF. The literal is split because "\xbfa"
        // would be read as one longer hex escape.
        QTest::newRow("bom kept") << QByteArray("text/plain; charset=utf-8") << QByteArray("\xef\xbb\xbf" "a") << true << QStringLiteral("\uFEFFa");
        QTest::newRow("malformed utf-8") << QByteArray("text/plain; charset=utf-8") << QByteArray("a\xff") << false << QString();
        // 0x80 is a continuation byte with no lead byte before it; the UTF-8 default for JSON is
        // as strict as a declared one.
        QTest::newRow("malformed json") << QByteArray("application/json") << QByteArray("\"\x80\"") << false << QString();
        // C0 AF would spell "/" in two bytes, where UTF-8 allows only the shortest form.
        QTest::newRow("overlong") << QByteArray("text/plain; charset=utf-8") << QByteArray("\xc0\xaf") << false << QString();
        // ED A0 80 would be U+D800, half of a surrogate pair and not a character of its own.
        QTest::newRow("surrogate") << QByteArray("text/plain; charset=utf-8") << QByteArray("\xed\xa0\x80") << false << QString();
        // F4 90 80 80 would be U+110000, one past the last code point.
        QTest::newRow("above U+10FFFF") << QByteArray("text/plain; charset=utf-8") << QByteArray("\xf4\x90\x80\x80") << false << QString();
        // D8 announces a second byte, but the body ends there.
        QTest::newRow("truncated") << QByteArray("text/plain; charset=utf-8") << QByteArray("a\xd8") << false << QString();
        // Past the first eight bytes, where the ASCII test reads words.
        const QByteArray ascii = "trojan://pw@a.example:443#a\r\n\t";
        QTest::newRow("long ascii") << QByteArray("text/plain") << ascii << true << QString::fromLatin1(ascii);
        QTest::newRow("long ascii under ascii") << QByteArray("text/plain; charset=us-ascii") << ascii << true << QString::fromLatin1(ascii);
        // 30 ASCII bytes stand before the high byte and 30 after it, so a scan that checks only
        // the start or the end would miss it.
        QTest::newRow("latin-1 byte in the third word") << QByteArray("text/plain") << ascii + "\xe9" + ascii << true
                                                        << QString::fromLatin1(ascii + "\xe9" + ascii);
        // The two-byte letter begins at offset 9, after the first eight bytes have passed as pure
        // ASCII.
        QTest::newRow("utf-8 in the second word") << QByteArray("application/json") << "[\"abcdefg" + seen + "\"]" << true
                                                  << QStringLiteral("[\"abcdefgس\"]");
        QTest::newRow("malformed after ascii words") << QByteArray("text/plain; charset=utf-8") << ascii + "\xff" << false << QString();
    }
    void charset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const std::optional<QString> decoded = HttpClient::decodeBody(body, contentType);
        // Undecodable bytes give an empty optional, not a text with replacement characters.
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QCOMPARE(*decoded, text);
        // The loader's shortcut gives the very bytes of the decoded text.
        const std::optional<QByteArray> utf8 = HttpClient::bodyAsUtf8(body, contentType);
        QCOMPARE(utf8.has_value(), ok);
        if (ok)
            QCOMPARE(*utf8, decoded->toUtf8());

        // The same through the wire: the status still arrives when the body does not decode.
        Route route = Route::text(200, body);
        // An empty type stands for a missing header, so the row without a content type adds none.
        if (!contentType.isEmpty())
            route.headers.append({QByteArrayLiteral("Content-Type"), contentType});
        m_server->setRoute(QStringLiteral("/c"), route);
        const auto response = fetch(m_server->url(QStringLiteral("/c")));
        // A response is required even in the rows with malformed bodies: decoding decides only
        // whether body holds a value, not whether the request succeeded.
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        // Compares the optionals themselves, so this also covers the rows where both must be
        // empty.
        QCOMPARE(response->body, decoded);
        // In decoding mode only the text is delivered, and the raw field stays null.
        QVERIFY(response->bytes.isNull());

        // Asked for the bytes: as sent, with the type that names their charset, and not decoded.
        const auto raw = fetch(m_server->url(QStringLiteral("/c")), 5s, kServiceBodyCap, false);
        QVERIFY(raw);
        QCOMPARE(raw->status, 200);
        // The same bytes as the route sent, also in rows where decoding fails, since nothing tries
        // to read them as text.
        QCOMPARE(raw->bytes, body);
        QCOMPARE(raw->contentType, contentType);
        QVERIFY(!raw->body);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"

/*
 * Builds synthetic subscription bodies: makeBody asks one LinkMaker for a link per line, and the
 * link methods join fixed text with random pieces drawn through pick. A single generator feeds
 * those draws, so adding or removing one changes the links that follow. Encoded parts inside a
 * link go through base64, urlSafeUnpadded or percentEncode, while Base64 over the whole body is
 * left to the caller. bench_parse stops unless the parser returns one record per link, so each
 * link has to stay parseable.
 */
#pragma once

// Subscription-like bodies from a fixed seed, shared by bench_parse and bench_connect.

#include <random>
#include <string>
#include <string_view>

namespace bench {

// Standard alphabet with padding. The reserve rounds up to whole groups: 4 bytes give (4 + 2) / 3
// * 4 = 8 characters.
inline std::string base64(std::string_view in)
{
    static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        // The casts keep bytes from 0x80 up, as in the UTF-8 names, from being sign-extended over
        // their neighbours. v holds 24 bits, so v >> 18 is already below 64 and needs no mask.
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    // With one byte left, 'M' (0x4D) gives v = 0x4D0000 and the indices 19 and 16, hence "TQ==".
    // Two bytes left give three characters and one '='.
    if (in.size() - i == 1) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += "==";
    } else if (in.size() - i == 2) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

inline std::string urlSafeUnpadded(std::string text)
{
    for (char &c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several %XX groups; a space becomes
// %20. The unsigned loop variable keeps c >> 4 within 0 to 15.
inline std::string percentEncode(std::string_view text)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Subscription-like links from a fixed seed.
class LinkMaker {
public:
    std::string vlessReality(bool rawNames = false)
    {
        return "vless://" + uuid() + "@" + host() + ":443?encryption=none&security=reality&sni=" + sni()
               + "&fp=chrome&pbk=" + token(43) + "&sid=" + hex(8) + "&spx=%2F&type=tcp&headerType=none"
               + "&flow=xtls-rprx-vision#" + (rawNames ? rawName() : name());
    }
    std::string vlessWs(bool rawNames = false)
    {
        // Drawn once and used twice, so that sni and host carry the same name; a second sni() call
        // could return another. In the path, %3Fed%3D2048 is an escaped ?ed=2048, which keeps it
        // inside the path value.
        const std::string front = sni();
        return "vless://" + uuid() + "@" + host() + ":" + port() + "?encryption=none&security=tls&sni=" + front
               + "&alpn=h2%2Chttp%2F1.1&fp=chrome&allowInsecure=0&type=ws&host=" + front + "&path=%2F" + token(12)
               + "%3Fed%3D2048#" + (rawNames ? rawName() : name());
    }
    std::string trojan()
    {
        return "trojan://" + token(16) + "@" + host() + ":443?security=tls&sni=" + sni()
               + "&type=grpc&serviceName=" + token(8) + "&alpn=h2#" + name();
    }
    std::string vmess()
    {
        const std::string front = sni();
        // The JSON is joined without escaping, which works only while names, hosts and tokens
        // contain no quote or backslash.
        std::string json = R"({"v":"2","ps":")" + rawName() + R"(","add":")" + host() + R"(","port":")" + port()
                           + R"(","id":")" + uuid() + R"(","aid":"0","scy":"auto","net":"ws","type":"none","host":")"
                           + front + R"(","path":"/)" + token(10) + R"(","tls":"tls","sni":")" + front + R"(","alpn":""})";
        std::string link = "vmess://" + base64(json);
        if (pick(2) == 0)
            link += "#" + percentEncode(rawName());
        return link;
    }
    std::string shadowsocks()
    {
        static const char *methods[] = {"chacha20-ietf-poly1305", "aes-256-gcm", "2022-blake3-aes-128-gcm"};
        const std::string user = std::string(methods[pick(3)]) + ":" + token(22);
        // One link in three puts method, password, host and port into one Base64 block; the others
        // encode only method and password and leave the address readable.
        if (pick(3) == 0)
            return "ss://" + base64(user + "@" + host() + ":" + port()) + "#" + percentEncode(rawName());
        return "ss://" + urlSafeUnpadded(base64(user)) + "@" + host() + ":" + port() + "/#" + name();
    }
    std::string hysteria2()
    {
        return std::string(pick(2) ? "hysteria2://" : "hy2://") + token(20) + "@" + host() + ":" + port()
               + "?sni=" + sni() + "&obfs=salamander&obfs-password=" + token(16) + "&insecure=0#" + name();
    }

    // Real-world proportions: about half VLESS (reality or ws), then VMess, Shadowsocks, Trojan, Hysteria2.
    std::string mixed()
    {
        // One draw is compared with cumulative bounds, so the order of the tests matters: 64 gives
        // VMess, 65 Shadowsocks. The shares are 30, 20, 15, 15, 10 and 10 percent.
        const unsigned r = pick(100);
        if (r < 30)
            return vlessReality();
        if (r < 50)
            return vlessWs();
        if (r < 65)
            return vmess();
        if (r < 80)
            return shadowsocks();
        if (r < 90)
            return trojan();
        return hysteria2();
    }
    // For the command-line measurement: VLESS links as panels write them in the subscriptions we
    // have seen (13,475 links in 3.8 MB of Base64, about 210 bytes a link): reality over TCP
    // without the optional spx/flow, or ws+tls, short raw names ("🇩🇪 Germany 12").
    std::string vless()
    {
        // Non-zero in two cases of three, so reality links outnumber ws links two to one.
        if (pick(3)) {
            return "vless://" + uuid() + "@" + host() + ":443?security=reality&encryption=none&pbk=" + token(43)
                   + "&fp=chrome&type=tcp&sni=" + sni() + "&sid=" + hex(8) + "#" + shortName();
        }
        const std::string front = sni();
        return "vless://" + uuid() + "@" + host() + ":" + port() + "?security=tls&encryption=none&type=ws&host="
               + front + "&path=%2F" + token(6) + "&sni=" + front + "#" + shortName();
    }

private:
    // Yields 0 to n - 1; n must not be zero.
    unsigned pick(unsigned n) { return unsigned(m_rng() % n); }
    std::string hex(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "0123456789abcdef"[pick(16)];
        return s;
    }
    std::string token(int n)
    {
        // The 64 characters match pick(64) below, and none of them needs escaping in a URL.
        static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string s;
        for (int i = 0; i < n; ++i)
            s += abc[pick(64)];
        return s;
    }
    std::string uuid() { return hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12); }
    std::string host()
    {
        if (pick(3) == 0)
            return std::to_string(1 + pick(223)) + "." + std::to_string(pick(256)) + "." + std::to_string(pick(256)) + "."
                   + std::to_string(1 + pick(254));
        return token(6) + ".srv" + std::to_string(pick(90)) + ".example.net";
    }
    std::string sni()
    {
        static const char *fronts[] = {"www.speedtest.net", "cdn.jsdelivr.net", "discord.com", "www.microsoft.com"};
        return fronts[pick(4)];
    }
    // 443 in three cases of four, otherwise 2000 to 61999.
    std::string port() { return std::to_string(pick(4) ? 443 : 2000 + pick(60000)); }
    std::string rawName()
    {
        static const char *flags[] = {"🇩🇪", "🇳🇱", "🇫🇮", "🇺🇸", "🇹🇷", "🇦🇪", "🇬🇧", "🇫🇷"};
        static const char *places[] = {"Germany", "Netherlands", "Finland", "USA", "Türkiye", "Dubai", "London", "Paris"};
        // One index serves both tables, so they need the same order and at least 8 entries each.
        const unsigned i = pick(8);
        return std::string(flags[i]) + " " + places[i] + " " + std::to_string(1 + pick(40)) + " | سرور ویژه";
    }
    std::string shortName()
    {
        static const char *flags[] = {"🇩🇪", "🇳🇱", "🇫🇮", "🇺🇸", "🇹🇷", "🇦🇪", "🇬🇧", "🇫🇷"};
        static const char *places[] = {"Germany", "Netherlands", "Finland", "USA", "Türkiye", "Dubai", "London", "Paris"};
        const unsigned i = pick(8);
        return std::string(flags[i]) + " " + places[i] + " " + std::to_string(1 + pick(40));
    }
    // about half the names arrive raw, half percent-encoded
    std::string name() { return pick(2) ? rawName() : percentEncode(rawName()); }

    std::mt19937 m_rng{20240611};
};

// A new LinkMaker restarts from the seed on each call, so one build returns the same body for the
// same arguments. The last link ends in CRLF too, and a count of 0 gives an empty body.
inline std::string makeBody(std::size_t count, bool vlessOnly)
{
    LinkMaker maker;
    std::string body;
    for (std::size_t i = 0; i < count; ++i) {
        body += vlessOnly ? maker.vless() : maker.mixed();
        body += "\r\n";
    }
    return body;
}

} // namespace bench

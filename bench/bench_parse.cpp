// Speed and memory of the link parser and the configuration builder on a realistic body.
//
//   bench_parse [--links N] [--rounds R]      measure (default 20000 links, 9 rounds)
//   bench_parse --write-body FILE --vless N  write a Base64 body of N VLESS links and exit
//
// Run pinned to one core: taskset -c 0 bench_parse

#include "config_builder.h"
#include "json_text.h"
#include "sub_parser.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

// Heap accounting: bytes held through operator new, counted only while g_counting is set, so
// that timed rounds pay nothing for it. Blocks freed while counting must have been allocated
// while counting: counting is switched on and off only around whole operations.
namespace {
bool g_counting = false;
std::size_t g_heapNow = 0;
std::size_t g_heapPeak = 0;

void *allocate(std::size_t size)
{
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_counting) {
        g_heapNow += malloc_usable_size(p);
        g_heapPeak = std::max(g_heapPeak, g_heapNow);
    }
    return p;
}

void release(void *p) noexcept
{
    if (!p)
        return;
    if (g_counting)
        g_heapNow -= std::min(g_heapNow, malloc_usable_size(p));
    std::free(p);
}
} // namespace

void *operator new(std::size_t size) { return allocate(size); }
void *operator new[](std::size_t size) { return allocate(size); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

namespace {

using Clock = std::chrono::steady_clock;

std::string base64(std::string_view in)
{
    static const char *abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += abc[v >> 18];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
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

std::string urlSafeUnpadded(std::string text)
{
    for (char &c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string percentEncode(std::string_view text)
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
    // for the command-line measurement: names as most panels write them, raw
    std::string vless() { return pick(3) ? vlessReality(true) : vlessWs(true); }

private:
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
    std::string port() { return std::to_string(pick(4) ? 443 : 2000 + pick(60000)); }
    std::string rawName()
    {
        static const char *flags[] = {"🇩🇪", "🇳🇱", "🇫🇮", "🇺🇸", "🇹🇷", "🇦🇪", "🇬🇧", "🇫🇷"};
        static const char *places[] = {"Germany", "Netherlands", "Finland", "USA", "Türkiye", "Dubai", "London", "Paris"};
        const unsigned i = pick(8);
        return std::string(flags[i]) + " " + places[i] + " " + std::to_string(1 + pick(40)) + " | سرور ویژه";
    }
    // about half the names arrive raw, half percent-encoded
    std::string name() { return pick(2) ? rawName() : percentEncode(rawName()); }

    std::mt19937 m_rng{20240611};
};

std::string makeBody(std::size_t count, bool vlessOnly)
{
    LinkMaker maker;
    std::string body;
    for (std::size_t i = 0; i < count; ++i) {
        body += vlessOnly ? maker.vless() : maker.mixed();
        body += "\r\n";
    }
    return body;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of this process: on a busy machine, wall time also counts the waits for the core.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int writeBody(const char *path, std::size_t count)
{
    const std::string body = base64(makeBody(count, true));
    std::FILE *file = std::fopen(path, "wb");
    if (!file || std::fwrite(body.data(), 1, body.size(), file) != body.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "bench_parse: cannot write %s\n", path);
        return 2;
    }
    std::printf("wrote %s: %zu VLESS links, %.2f MB Base64\n", path, count, double(body.size()) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t links = 20000;
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--links" && i + 1 < argc)
            links = std::strtoul(argv[++i], nullptr, 10);
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--write-body" && i + 3 < argc && std::string(argv[i + 2]) == "--vless")
            return writeBody(argv[i + 1], std::strtoul(argv[i + 3], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: bench_parse [--links N] [--rounds R] | --write-body FILE --vless N\n");
            return 2;
        }
    }

    const std::string plain = makeBody(links, false);
    const std::string encoded = base64(plain);
    const std::size_t expected = velto::SubParser::parseBody(plain).size();
    if (expected != links || velto::SubParser::parseBody(encoded).size() != links) {
        std::fprintf(stderr, "bench_parse: %zu of %zu links parsed; the generator or the parser is wrong\n", expected, links);
        return 1;
    }

    // plain and Base64 interleaved, so that drift of the machine touches both alike
    std::vector<double> plainTimes, encodedTimes, buildTimes, encodeTimes, plainCpu, encodedCpu;
    std::size_t documentBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int variant = 0; variant < 2; ++variant) {
            const double cpuStart = cpuSeconds();
            const auto start = Clock::now();
            auto records = velto::SubParser::parseBody(variant == 0 ? plain : encoded);
            const auto end = Clock::now();
            (variant == 0 ? plainCpu : encodedCpu).push_back(cpuSeconds() - cpuStart);
            (variant == 0 ? plainTimes : encodedTimes).push_back(seconds(end - start));
            if (records.size() != links)
                return 1;
            if (variant == 1) {
                const auto t0 = Clock::now();
                const auto document = velto::ConfigBuilder::build(records);
                const auto t1 = Clock::now();
                const std::string text = velto::toCompactJson(document);
                const auto t2 = Clock::now();
                buildTimes.push_back(seconds(t1 - t0));
                encodeTimes.push_back(seconds(t2 - t1));
                documentBytes = text.size();
            }
        }
    }

    // peak heap of each operation, in a separate untimed pass; results are kept alive while
    // measured, as a caller would
    const auto peakOf = [](auto &&operation) {
        g_heapNow = g_heapPeak = 0;
        g_counting = true;
        operation(); // the result, held until the end of this statement, counts towards the peak
        g_counting = false;
        return g_heapPeak;
    };
    const std::size_t plainPeak = peakOf([&] { return velto::SubParser::parseBody(plain); });
    const std::size_t encodedPeak = peakOf([&] { return velto::SubParser::parseBody(encoded); });
    const auto records = velto::SubParser::parseBody(encoded);
    const std::size_t buildPeak = peakOf([&] {
        const auto document = velto::ConfigBuilder::build(records);
        return velto::toCompactJson(document);
    });

    const double plainMb = double(plain.size()) / 1e6, encodedMb = double(encoded.size()) / 1e6;
    const double tp = median(plainTimes), te = median(encodedTimes);
    std::printf("body: %zu links, plain %.2f MB, Base64 %.2f MB; %d rounds, medians\n", links, plainMb, encodedMb, rounds);
    const double cp = median(plainCpu), ce = median(encodedCpu);
    std::printf("parseBody plain : %8.2f ms  %9.0f links/s  %6.1f MB/s  heap peak %.1f MB  (CPU time %.2f ms, %.0f links/s)\n",
                tp * 1e3, double(links) / tp, plainMb / tp, double(plainPeak) / 1e6, cp * 1e3, double(links) / cp);
    std::printf("parseBody Base64: %8.2f ms  %9.0f links/s  %6.1f MB/s  heap peak %.1f MB  (CPU time %.2f ms, %.0f links/s)\n",
                te * 1e3, double(links) / te, encodedMb / te, double(encodedPeak) / 1e6, ce * 1e3, double(links) / ce);
    const double tb = median(buildTimes), tc = median(encodeTimes);
    std::printf("build + encode  : %8.2f ms  (build %.2f ms, encode %.2f ms)  document %.2f MB  heap peak %.1f MB\n",
                (tb + tc) * 1e3, tb * 1e3, tc * 1e3, double(documentBytes) / 1e6, double(buildPeak) / 1e6);
    std::printf("process peak RSS: %.1f MB\n", double(peakRssKb()) / 1e3);
    return 0;
}

// One reading of an input as large as the caps allow, in a process of its own, so that the test
// (test_large_inputs) can bound its time and memory from outside and stop it when it overruns.
//
//   large_input vmess-keys | status-keys | status-nested-keys | update-keys
//   large_input loader URL STORE_FOLDER
//
// Prints what was read ("servers=…", "state=…") and exits 0; any other exit is a failure.
#include "await_blocking.h"
#include "preference_store.h"
#include "status_service.h"
#include "sub_parser.h"
#include "sub_service.h"
#include "update_service.h"

#include <QDir>
#include <QByteArray>
#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <string>

using namespace velto;

namespace {

// `count` (at most 62³) distinct members of three-letter keys, "aaa":0,"aab":0,…, each with a
// comma after it: 8 bytes a key.
std::string filler(int count)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text;
    text.reserve(size_t(count) * 8);
    for (int i = 0; i < count; ++i) {
        const char member[] = {'"', digits[i / 3844 % 62], digits[i / 62 % 62], digits[i % 62], '"', ':', '0', ','};
        text.append(member, sizeof member);
    }
    return text;
}

int vmessKeys()
{
    // 100,000 keys that the reader does not use, around the ones it does.
    const std::string json = "{" + filler(100000) + R"("add":"vm.example","port":"443","id":"uuid-1","ps":"many keys"})";
    const QByteArray link = "vmess://" + QByteArray::fromStdString(json).toBase64();
    const auto record = SubParser::parseLine(std::string_view(link.constData(), size_t(link.size())));
    if (!record)
        return 2;
    std::printf("server=%s\n", (*record)["server"].get<std::string>().c_str());
    return 0;
}

// A status answer of about 990 KB (under the 1 MiB cap) with 110,000 keys.
int statusKeys(bool nested)
{
    const std::string keys = filler(110000);
    const std::string json = nested
        ? R"({"state":"active","announce":{)" + keys + R"("last":1}})"
        : "{" + keys + R"("state":"active","days_left":5})";
    const auto info = StatusService::readAnswer(QString::fromStdString(json));
    if (!info)
        return 2;
    std::printf("state=%s\nannounce=%lld\n", qPrintable(info->state), static_cast<long long>(info->announce.size()));
    return 0;
}

int updateKeys()
{
    const std::string json = "{" + filler(110000) + R"("app":"velto","code":9,"version":"9.0"})";
    const auto info = UpdateService::readAnswer(QString::fromStdString(json), QStringLiteral("https://gateway.example"));
    if (!info)
        return 2;
    std::printf("version=%s\n", qPrintable(info->version));
    return 0;
}

int loader(const QString &url, const QString &storeFolder)
{
    PreferenceStore store(QDir(storeFolder).filePath(QStringLiteral("preferences.json")));
    store.write(keys::subUrl, url);
    const std::vector<Outbound> servers = awaitBlocking(SubService::load(store, std::chrono::seconds(120))).records();
    const std::optional<QString> cached = PreferenceStore(store.filePath()).read(keys::cachedServers);
    const std::size_t cachedCount = cached ? Outbound::parse(cached->toStdString()).size() : 0;
    std::printf("servers=%zu\ncached=%zu\n", servers.size(), cachedCount);
    if (!servers.empty())
        std::printf("first=%s\nlast=%s\n", servers.front()["tag"].get<std::string>().c_str(),
                    servers.back()["tag"].get<std::string>().c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("vmess-keys"))
        return vmessKeys();
    if (mode == QLatin1String("status-keys"))
        return statusKeys(false);
    if (mode == QLatin1String("status-nested-keys"))
        return statusKeys(true);
    if (mode == QLatin1String("update-keys"))
        return updateKeys();
    if (mode == QLatin1String("loader") && args.size() == 4)
        return loader(args[2], args[3]);
    std::fprintf(stderr, "usage: large_input vmess-keys|status-keys|status-nested-keys|update-keys|loader URL FOLDER\n");
    return 64;
}

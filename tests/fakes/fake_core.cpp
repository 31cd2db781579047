// fake_core: a stand-in for the sing-box proxy core, for tests and demonstrations.
//
// Usage, as the tunnel controller calls the core:
//   fake_core version          prints "sing-box version <V>" (and a second line, like the real one)
//   fake_core run -c FILE      runs until killed, or as FAKE_CORE_RUN says
//
// Behaviour is set through the environment (the controller starts the core with its own):
//   FAKE_CORE_VERSION=1.12.0   the version to report (default 1.12.0)
//   FAKE_CORE_VERSION=hang     never answer the version question (sleeps until killed)
//   FAKE_CORE_VERSION_TEXT=... print this line instead of "sing-box version ..." (unreadable answers)
//   FAKE_CORE_RUN=stay         `run` stays up until killed (default)
//   FAKE_CORE_RUN=exit         `run` exits at once with code 1
//   FAKE_CORE_RUN=<N>          `run` exits with code 1 after N milliseconds
//   FAKE_CORE_RECORD=PATH      appends one line per call: the process id, then each argument,
//                              separated by tabs
//
// Any other command exits with code 2. Copy it beside the app as sing-box (sing-box.exe on Windows)
// to demonstrate a connect without a real core; it serves no traffic.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#define fake_getpid _getpid
#else
#include <unistd.h>
#define fake_getpid getpid
#endif

namespace {

std::string env(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

void record(int argc, char **argv)
{
    const std::string path = env("FAKE_CORE_RECORD", "");
    if (path.empty())
        return;
    std::FILE *file = std::fopen(path.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%ld", static_cast<long>(fake_getpid()));
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "\t%s", argv[i]);
    std::fputc('\n', file);
    std::fclose(file);
}

[[noreturn]] void sleepForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int main(int argc, char **argv)
{
    record(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "version") == 0) {
        const std::string version = env("FAKE_CORE_VERSION", "1.12.0");
        if (version == "hang")
            sleepForever();
        const std::string text = env("FAKE_CORE_VERSION_TEXT", "");
        if (!text.empty())
            std::printf("%s\n", text.c_str());
        else
            std::printf("sing-box version %s\n\nEnvironment: fake\n", version.c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[2], "-c") == 0) {
        const std::string mode = env("FAKE_CORE_RUN", "stay");
        if (mode == "stay")
            sleepForever();
        if (mode == "exit")
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(mode.c_str())));
        return 1;
    }
    std::fprintf(stderr, "fake_core: unknown command\n");
    return 2;
}

// velto-sub: converts a subscription body into Outbound records or a full core configuration.

#include "config_builder.h"
#include "core_version.h"
#include "json_text.h"
#include "sub_parser.h"
#include "text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kUsageError = 2;

struct OptionSpec {
    std::string_view name;      // "--name"
    std::string_view valueName; // shown in the help
    std::string_view help;
};

struct Invocation {
    std::string input = "-"; // a file, or "-" for standard input
    std::map<std::string, std::string, std::less<>> options;
};

struct Command {
    std::string_view name;
    std::string_view summary;
    std::vector<OptionSpec> options;
    int (*run)(std::string_view body, const Invocation &invocation);
    // Builds every record at once: the heap is prepared for them (see prepareHeap). `parse` holds
    // only a piece of the decoded body and of the output at a time.
    bool holdsRecords = false;
};

struct Failure {
    std::string message;
};

// Writes the result and ends the process at once: the records and texts are dropped unfreed,
// which saves a good part of the run time on large bodies.
[[noreturn]] void finishWith(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fputc('\n', stdout) == EOF
        || std::fflush(stdout) != 0) {
        std::fputs("velto-sub: cannot write the output\n", stderr);
        std::_Exit(kUsageError);
    }
    std::_Exit(0);
}

// Writes out what `text` holds and empties it; a failed write ends the process.
void writeOut(std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        std::fputs("velto-sub: cannot write the output\n", stderr);
        std::_Exit(kUsageError);
    }
    text.clear();
}

int runParse(std::string_view body, const Invocation &)
{
    // Record by record, as text, without building the records: the output goes out in pieces of
    // about 64 KiB, so that neither the records nor the whole text are ever held.
    std::string text;
    text.reserve(1 << 17);
    text += '[';
    velto::SubParser::writeBody(body, text, writeOut);
    text += ']';
    finishWith(text);
}

int runConfig(std::string_view body, const Invocation &invocation)
{
    nlohmann::ordered_json document = velto::ConfigBuilder::build(velto::SubParser::parseBody(body));
    if (const auto option = invocation.options.find("--core-version"); option != invocation.options.end()) {
        const auto version = velto::parseCoreVersion("sing-box version " + option->second);
        if (!version)
            throw Failure{"cannot read the core version '" + option->second + "' (expected X.Y.Z)"};
        try {
            document = velto::adaptConfig(std::move(document), version);
        } catch (const velto::UnsupportedCoreError &error) {
            // The app's own message for this core.
            std::fprintf(stderr, "%s\n", error.what());
            std::_Exit(kUsageError);
        }
    }
    finishWith(velto::toCompactJson(document));
}

const std::vector<Command> &commands()
{
    static const std::vector<Command> list = {
        {"parse", "print the JSON array of server records of a subscription body", {}, runParse},
        {"config",
         "print the proxy core's configuration document for a subscription body",
         {{"--core-version", "X.Y.Z", "fit the document to this sing-box version, as the app does (1.11 or newer)"}},
         runConfig,
         true},
    };
    return list;
}

std::string usage()
{
    std::string text =
        "Usage: velto-sub COMMAND [OPTIONS] [FILE|-]\n"
        "\n"
        "Reads a subscription body (proxy links one per line, or the same text in Base64) from FILE,\n"
        "or from standard input when FILE is \"-\" or absent. The input must be UTF-8. Lines that are\n"
        "not readable links are left out. Output is compact JSON followed by one newline.\n"
        "\n"
        "Commands:\n";
    for (const Command &command : commands()) {
        text += "  " + std::string(command.name);
        text.append(command.name.size() < 8 ? 8 - command.name.size() : 1, ' ');
        text += std::string(command.summary) + "\n";
        for (const OptionSpec &option : command.options)
            text += "      " + std::string(option.name) + " " + std::string(option.valueName) + "  "
                    + std::string(option.help) + "\n";
    }
    text += "\n"
            "  --help  show this text\n"
            "\n"
            "Exit status: 0 on success (an empty result prints []), 2 when the input cannot be read,\n"
            "is not UTF-8, or the command line is wrong.\n";
    return text;
}

// On the virtual machines we measured, a page fault costs about 10 µs (against well under 1 µs
// for the work done on the page), so that the faults of a run made up half its time. A run that
// will hold every record takes `bytes` of heap at once: the heap is grown by that much and its
// pages are made present in one system call (Linux 5.14+; elsewhere this only reserves), and
// malloc reuses them for the input and the records. Large blocks come from the heap too, and the
// heap is never given back, since the process ends soon. (The first touch of a page made present
// this way still costs about 6 µs there, so a run that holds little, `parse`, skips it.)
void prepareHeap(std::size_t bytes)
{
#ifdef __linux__
    if (bytes == 0)
        return;
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    void *block = std::malloc(bytes);
    if (block == nullptr)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
    std::free(block);
#else
    (void)bytes;
#endif
}

// The heap a run that holds every record takes at once for an input of `size` bytes.
std::size_t heapFor(std::size_t size)
{
    return size / 4 * 3 + (1 << 20);
}

// What a regular file holds, in bytes; 0 for anything else (a pipe, a terminal, a folder: the
// size a folder reports is no size of anything to read).
std::size_t regularFileSize(std::FILE *file)
{
#ifdef __linux__
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        return static_cast<std::size_t>(info.st_size);
    return 0;
#else
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file);
    std::rewind(file);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
#endif
}

std::string readAll(std::FILE *file, const std::string &label, bool holdsRecords)
{
    std::string data;
    // a file's size is known up front: one allocation instead of repeated growth
    if (const std::size_t size = regularFileSize(file); size > 0) {
        if (holdsRecords)
            prepareHeap(size + heapFor(size));
        data.reserve(size);
    }
    std::clearerr(file);
    char buffer[1 << 16];
    while (true) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        data.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file))
                throw Failure{"cannot read " + label + ": " + std::strerror(errno)};
            break;
        }
    }
    return data;
}

// The input's bytes, kept until the process ends.
std::string_view readInput(const std::string &path, bool holdsRecords)
{
    static std::string data;
    if (path == "-") {
        data = readAll(stdin, "standard input", holdsRecords);
        return data;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw Failure{"cannot read " + path + ": " + std::strerror(errno)};
#ifdef __linux__
    // A regular file is mapped rather than copied, its pages present at once (see prepareHeap).
    struct stat info {};
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, ::fileno(file), 0);
        if (map != MAP_FAILED) {
            std::fclose(file);
            if (holdsRecords)
                prepareHeap(heapFor(size));
            return {static_cast<const char *>(map), size};
        }
    }
#endif
    try {
        data = readAll(file, path, holdsRecords);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return data;
}

const Command *findCommand(std::string_view name)
{
    for (const Command &command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

int run(int argc, char **argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::string_view arg : args) {
        if (arg == "--help" || arg == "-h")
            finishWith(usage());
    }
    if (args.empty())
        throw Failure{"missing command (try --help)"};
    const Command *command = findCommand(args[0]);
    if (!command)
        throw Failure{"unknown command '" + std::string(args[0]) + "' (try --help)"};

    Invocation invocation;
    bool haveInput = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            const OptionSpec *known = nullptr;
            for (const OptionSpec &option : command->options)
                if (option.name == arg)
                    known = &option;
            if (!known)
                throw Failure{"unknown option '" + std::string(arg) + "' for " + std::string(command->name)};
            if (i + 1 >= args.size())
                throw Failure{"option " + std::string(arg) + " needs a value"};
            invocation.options[std::string(arg)] = std::string(args[++i]);
        } else {
            if (haveInput)
                throw Failure{"more than one input given"};
            invocation.input = std::string(arg);
            haveInput = true;
        }
    }

    const std::string_view body = readInput(invocation.input, command->holdsRecords);
    if (!velto::isValidUtf8(body))
        throw Failure{"the input is not valid UTF-8"};
    return command->run(body, invocation);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // bytes in and out as they are: no CR LF translation, no end of input at Ctrl-Z
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    try {
        return run(argc, argv);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "velto-sub: %s\n", failure.message.c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velto-sub: %s\n", error.what());
    }
    return kUsageError;
}

// The start-up argument rules on any argument vector (the input's parts between NUL bytes).
// Properties: only a first argument that begins with "-" (and is not "--") is an option; the
// exchange log is the file of the last leading --exchange-log; a start names the file it was
// given, quoted or not, through the rebuilt command line; any text parses to a file no longer
// than a path may be.
#include "FuzzSupport.h"

#include "app/StartupArgs.h"

#include <climits>
#include <string>

namespace {

std::string Joined(const std::vector<std::string>& parts, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < parts.size(); ++i) {
        text += (i > from ? " " : "") + parts[i];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ParseCommandLineFile(input).size() < PATH_MAX);

    std::vector<std::string> parts = size == 0 ? std::vector<std::string>{} : SplitAtNul(input, 64);
    const std::vector<const char*> argv = ArgumentVector("/usr/bin/vexal", parts);
    const int argc = static_cast<int>(argv.size()) - 1;
    const StartupArguments args = ReadStartupArguments(argc, argv.data());

    // Leading "--exchange-log FILE" / "--exchange-log=FILE" options: the last one names the log,
    // one without a file refuses the start; the rest is read by the same rules.
    const std::string logOption = "--exchange-log";
    std::string logPath;
    while (!parts.empty()) {
        std::string path;
        std::size_t taken = 0;
        if (parts[0] == logOption) {
            path = parts.size() > 1 ? parts[1] : "";
            taken = parts.size() > 1 ? 2 : 1;
        } else if (parts[0].rfind(logOption + "=", 0) == 0) {
            path = parts[0].substr(logOption.size() + 1);
            taken = 1;
        } else {
            break;
        }
        if (path.empty()) {
            FUZZ_CHECK(args.action == StartupAction::RefuseOption);
            return 0;
        }
        logPath = path;
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    if (args.action == StartupAction::Run) {
        FUZZ_CHECK(args.exchangeLogPath == logPath);
    }

    const bool optionLike = !parts.empty() && !parts[0].empty() && parts[0][0] == '-';
    if (!optionLike || parts[0] == "--") {
        FUZZ_CHECK(args.action == StartupAction::Run);
        // The file arguments: all of them, or those after "--".
        const std::size_t from = optionLike ? 1 : 0;
        const std::size_t files = parts.size() - from;
        const std::string file = ParseCommandLineFile(args.commandLine);
        const std::string expected = Joined(parts, from);
        if (expected.size() >= PATH_MAX) {
            FUZZ_CHECK(file.empty());
        } else if (files == 1) {
            FUZZ_CHECK(file == parts[from]);
        } else if (files > 1) {
            FUZZ_CHECK(file == expected);
        } else if (files == 0) {
            FUZZ_CHECK(file.empty());
        }
    } else {
        FUZZ_CHECK(args.action != StartupAction::Run);
        FUZZ_CHECK(args.action != StartupAction::RefuseOption || args.option == parts[0]);
    }
    return 0;
}

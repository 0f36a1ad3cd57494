// vexal-send's arguments (the input's parts between NUL bytes) and its standard-input lines (the
// same input read as a file). Properties: a parse that succeeds keeps every command in the order
// given and only a valid port name; one that fails says why; the lines read, each with a line
// feed, give back the input with the CR before each line feed dropped.
#include "FuzzSupport.h"

#include "send/SendArgs.h"
#include "send/SendInput.h"
#include "serial/PortSession.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

void CheckArguments(const std::string& input) {
    const std::vector<std::string> parts = SplitAtNul(input, 64);
    const std::vector<const char*> argv = ArgumentVector("vexal-send", parts);
    SendOptions options;
    std::string error;
    if (!ParseSendArgs(static_cast<int>(argv.size()) - 1, argv.data(), options, error)) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(options.port.empty() || (options.port != "NONE" && IsValidPortName(options.port)));
    FUZZ_CHECK(options.commandsGiven == !options.commands.empty());
    // The commands are the arguments that are no option, in order.
    std::size_t next = 0;
    for (const std::string& command : options.commands) {
        while (next < parts.size() && parts[next] != command) {
            ++next;
        }
        FUZZ_CHECK(next < parts.size());
        ++next;
    }
}

// What the reader must give: the input cut at each line feed, a last part without one kept when
// it is not empty, one CR at the end of each line dropped.
std::vector<std::string> ExpectedLines(const std::string& input) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t lf = input.find('\n', start);
        const std::size_t end = lf == std::string::npos ? input.size() : lf;
        std::string line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void CheckInputLines(const std::string& input) {
    const int fd = memfd_create("vexal-send-input", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(WriteAll(fd, input));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
    LineReader reader(fd);
    std::vector<std::string> lines;
    std::string line;
    LineReader::Result result;
    while ((result = reader.Next(line)) == LineReader::Result::Line) {
        lines.push_back(line);
    }
    close(fd);
    FUZZ_CHECK(result == LineReader::Result::End);
    FUZZ_CHECK(lines == ExpectedLines(input));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckArguments(input);
    CheckInputLines(input);
    return 0;
}

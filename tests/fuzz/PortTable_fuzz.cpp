// The port table reader on any text. Properties: every line is kept as it stands (formatting
// the table and reading it again gives the same lines and entries); every entry has a name COM1 to
// COM99 and a path (a remote one with a whole address); the lowest free number is free; an appended
// entry is found by name and by path.
#include "FuzzSupport.h"

#include "serial/RemoteAddress.h"
#include "serial/posix/PortTable.h"

#include <string>

namespace {

bool IsTableName(const std::string& name) {
    if (name.size() < 4 || name.size() > 5 || name.compare(0, 3, "COM") != 0) {
        return false;
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        number = number * 10 + (name[i] - '0');
    }
    return number >= 1 && number <= kHighestPortNumber;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PortTable table = ParsePortTable(text);

    const PortTable again = ParsePortTable(FormatPortTable(table));
    FUZZ_CHECK(again.lines.size() == table.lines.size());
    for (std::size_t i = 0; i < table.lines.size() && i < again.lines.size(); ++i) {
        const PortTableLine& line = table.lines[i];
        // A line is written back with a line feed; one that itself ended in a CR (a CR CR LF
        // in the file) reads back without that CR, which no entry ever notices.
        FUZZ_CHECK(again.lines[i].text == line.text || again.lines[i].text + '\r' == line.text);
        FUZZ_CHECK(again.lines[i].entry == line.entry);
        if (line.entry) {
            FUZZ_CHECK(IsTableName(line.name));
            FUZZ_CHECK(!line.path.empty());
            FUZZ_CHECK(FindPortByName(table, line.name) != nullptr);
            // A port on another machine is an entry only with a whole address.
            RemoteAddress address;
            FUZZ_CHECK(!IsRemotePortPath(line.path) || ParseRemoteAddress(line.path, address));
            if (IsRemotePortPath(line.path)) {
                FUZZ_CHECK(!address.host.empty() && !address.port.empty());
                FUZZ_CHECK(RemoteDescription(address, line.name).ends_with("(" + line.name + ")"));
            }
        }
    }

    const int number = LowestFreePortNumber(table);
    FUZZ_CHECK(number >= 0 && number <= kHighestPortNumber);
    if (number > 0) {
        const std::string name = "COM" + std::to_string(number);
        FUZZ_CHECK(FindPortByName(table, name) == nullptr);
        const std::string path = "/dev/fuzz-new-port";
        if (FindPortByPath(table, path) == nullptr) {
            AppendPortEntry(table, name, path);
            const PortTable written = ParsePortTable(FormatPortTable(table));
            const PortTableLine* byName = FindPortByName(written, name);
            FUZZ_CHECK(byName != nullptr && byName->path == path);
            const PortTableLine* byPath = FindPortByPath(written, path);
            FUZZ_CHECK(byPath != nullptr && byPath->name == name);
        }
    }
    return 0;
}

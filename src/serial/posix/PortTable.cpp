/*
 * Turns the text of the port table into lines and back, and answers look-ups and edits on them.
 * Each line keeps its raw text beside the parsed name and path, so an edit writes comments and
 * unparsable lines back too. Assigning, adding and removing take the lock first, then read, change
 * the copy in memory and store it whole; a read before the lock could drop a line another process
 * has just added. Look-ups take no lock, as the file is replaced in one step. An empty table path
 * leads reads and stores to one table in memory instead.
 */
#include "serial/posix/PortTable.h"

#include "serial/PortNameRules.h"
#include "serial/RemoteAddress.h"
#include "settings/AtomicFileWriter.h"
#include "settings/FileBytes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kNewTableHeader =
    "# Vexal port table: one line COMn=PATH per serial port. A device keeps its number;\n"
    "# lines may be added by hand (a pty, a socat link) and are present while PATH exists.\n";

// The table of a process that has no settings folder: numbers hold for the run only.
PortTable MemoryTable;

// The result is a view into the caller's text, so that text must outlive it. A text of blanks only
// shrinks to an empty view; the empty() tests must come before front() and back().
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A bare "ports.conf" has no parent part, and open("") would fail, so it maps to the current
// folder.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Serialises read-modify-write of the table between processes (Vexal, devsim). The lock is on
// the table's folder, as the file itself is replaced by each write.
class TableLock {
public:
    // Each object opens the folder anew, and flock treats separate opens as rivals even within one
    // process. So a function that holds the lock must not call another that takes it: it would
    // wait for itself. A signal may interrupt the wait, hence the retry on EINTR.
    explicit TableLock(const std::string& tablePath)
        : fd_(tablePath.empty()
                  ? -1
                  : open(FolderOf(tablePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor gives up the lock, so it is held to the end of the caller's scope,
    // past the write.
    ~TableLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    int fd_;
};

// Takes no lock itself: callers already hold it from before their read.
bool StoreTable(const std::string& tablePath, const PortTable& table) {
    if (tablePath.empty()) {
        MemoryTable = table;
        return true;
    }
    return WritePortTable(tablePath, table);
}

std::string NameOfNumber(int number) {
    return "COM" + std::to_string(number);
}

// A table line names its port "COM" and one or two digits, 1 to 99 ("COM02" is number 2).
// Anything else, a blank or a letter among them, is no port name.
bool IsTablePortName(std::string_view name) {
    if (!name.starts_with("COM") || name.size() < 4 || name.size() > 5) {
        return false;
    }
    int number = 0;
    for (const char c : name.substr(3)) {
        if (c < '0' || c > '9') {
            return false;
        }
        // "COM02" gives 0, then 0 * 10 + 2 = 2; "COM00" ends at 0 and fails the range test below.
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= kHighestPortNumber;
}

} // namespace

// name and path are written only on success, so a caller's values survive a line that is refused.
bool ParsePortTableLine(std::string_view line, std::string& name, std::string& path) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') {
        return false;
    }
    // The first "=" splits the line, so a path may contain more of them: "COM7 = /dev/a=b" gives
    // "COM7" and "/dev/a=b".
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view namePart = Trim(trimmed.substr(0, equals));
    const std::string_view pathPart = Trim(trimmed.substr(equals + 1));
    if (!IsTablePortName(namePart) || pathPart.empty()) {
        return false;
    }
    // A port on another machine needs a host and a port number; a malformed address names no
    // port (and no file either).
    RemoteAddress address;
    if (IsRemotePortPath(pathPart) && !ParseRemoteAddress(pathPart, address)) {
        return false;
    }
    name.assign(namePart);
    path.assign(pathPart);
    return true;
}

PortTable ParsePortTable(std::string_view text) {
    PortTable table;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        PortTableLine row;
        row.text.assign(line);
        // For a line that is no entry, name and path stay empty and only the text counts.
        row.entry = ParsePortTableLine(line, row.name, row.path);
        table.lines.push_back(std::move(row));
        // Without a final newline, end is the text's size and start passes it, which ends the
        // loop. A final newline adds no empty line.
        start = end + 1;
    }
    return table;
}

std::string FormatPortTable(const PortTable& table) {
    std::string text;
    for (const PortTableLine& line : table.lines) {
        text += line.text;
        text += '\n';
    }
    return text;
}

bool ReadPortTable(const std::string& tablePath, PortTable& table) {
    if (tablePath.empty()) {
        table = MemoryTable;
        return true;
    }
    std::string text;
    if (ReadFileBytes(tablePath, text) != FileReadStatus::Ok) {
        table = PortTable{};
        return false;
    }
    table = ParsePortTable(text);
    return true;
}

// On true the table may be empty because the file is missing; on false it is empty too, and must
// not be stored.
bool ReadTableForRewrite(const std::string& tablePath, PortTable& table) {
    if (ReadPortTable(tablePath, table)) {
        return true;
    }
    // A table that is there but cannot be read (no permission, an I/O error) is never replaced:
    // its lines would be lost. Only a missing table starts anew.
    struct stat info {};
    // lstat looks at a link itself, so a link whose target is missing counts as a table that is
    // there.
    return ::lstat(tablePath.c_str(), &info) != 0 && errno == ENOENT;
}

bool WritePortTable(const std::string& tablePath, const PortTable& table) {
    return WriteFileAtomically(tablePath, FormatPortTable(table), kPrivateFileMode).ok;
}

bool NamesPortNumber(const PortTableLine& line, int number) {
    return line.entry && number > 0 && PortNumber(line.name) == number;
}

// The pointer leads into table.lines; appending or erasing a line may leave it dangling.
const PortTableLine* FindPortByName(const PortTable& table, std::string_view name) {
    // The number decides, not the spelling: "COM05" and "COM5" are one port.
    const int number = PortNumber(name);
    for (const PortTableLine& line : table.lines) {
        if (NamesPortNumber(line, number)) {
            return &line;
        }
    }
    return nullptr;
}

const PortTableLine* FindPortByPath(const PortTable& table, std::string_view path) {
    for (const PortTableLine& line : table.lines) {
        if (line.entry && line.path == path) {
            return &line;
        }
    }
    return nullptr;
}

// With COM1, COM02 and COM4 in the table the answer is 3. Entries of unplugged devices count as
// used, which is how a device keeps its number.
int LowestFreePortNumber(const PortTable& table) {
    bool used[kHighestPortNumber + 1] = {};
    for (const PortTableLine& line : table.lines) {
        if (!line.entry) {
            continue;
        }
        const int number = PortNumber(line.name);
        // "COM05" blocks 5 as well: the number decides, not the spelling.
        if (number > 0 && number <= kHighestPortNumber) {
            used[number] = true;
        }
    }
    for (int number = 1; number <= kHighestPortNumber; ++number) {
        if (!used[number]) {
            return number;
        }
    }
    return 0;
}

// Checks neither the name nor the path: callers make sure the number is free. Text and parsed
// fields are both filled, so the next search of this table finds the entry without parsing again.
void AppendPortEntry(PortTable& table, const std::string& name, const std::string& path) {
    if (table.lines.empty()) {
        // A new table explains itself to the person who opens it.
        const PortTable header =
            ParsePortTable(kNewTableHeader.substr(0, kNewTableHeader.size() - 1));
        table.lines = header.lines;
    }
    PortTableLine row;
    row.text = name + "=" + path;
    row.entry = true;
    row.name = name;
    row.path = path;
    table.lines.push_back(std::move(row));
}

bool AssignPortNumbers(const std::string& tablePath, const std::vector<std::string>& devicePaths,
                       PortTable& table) {
    const TableLock lock(tablePath);
    const bool mayRewrite = ReadTableForRewrite(tablePath, table);
    bool assigned = false;
    for (const std::string& path : devicePaths) {
        // The search also sees entries added in this loop, so a path listed twice gets one number.
        if (FindPortByPath(table, path) != nullptr) {
            continue;
        }
        const int number = LowestFreePortNumber(table);
        if (number == 0) {
            break;
        }
        // With COM1 and COM3 taken, two new paths get COM2 and COM4.
        AppendPortEntry(table, NameOfNumber(number), path);
        assigned = true;
    }
    // Nothing new means success without a write. After a failed read the numbers stay in the
    // caller's table and the file is left alone.
    return !assigned || (mayRewrite && StoreTable(tablePath, table));
}

std::string AddPortTableEntry(const std::string& tablePath, int number,
                              const std::string& devicePath) {
    const TableLock lock(tablePath);
    PortTable table;
    if (!ReadTableForRewrite(tablePath, table)) {
        return {};
    }
    if (number == 0) {
        number = LowestFreePortNumber(table);
    }
    // Also catches the 0 that a full table gives for the lowest free number.
    if (number <= 0 || number > kHighestPortNumber) {
        return {};
    }
    const std::string name = NameOfNumber(number);
    if (FindPortByName(table, name) != nullptr) {
        return {};
    }
    AppendPortEntry(table, name, devicePath);
    return StoreTable(tablePath, table) ? name : std::string{};
}

bool RemovePortTableEntry(const std::string& tablePath, std::string_view name,
                          std::string_view devicePath) {
    const TableLock lock(tablePath);
    PortTable table;
    if (!ReadPortTable(tablePath, table)) {
        return false;
    }
    const size_t before = table.lines.size();
    const int number = PortNumber(name);
    // Both number and path must match, so an entry whose number now belongs to another device
    // stays. Repeated lines of the same pair all go.
    std::erase_if(table.lines, [&](const PortTableLine& line) {
        return NamesPortNumber(line, number) && line.path == devicePath;
    });
    // An entry already gone counts as removed, and the file is not rewritten.
    if (table.lines.size() == before) {
        return true;
    }
    return StoreTable(tablePath, table);
}

std::string RemoteHostPortOf(std::string_view path) {
    RemoteAddress remote;
    return ParseRemoteAddress(path, remote) ? remote.hostPort : std::string();
}

bool FindMalformedPortLine(const std::string& tablePath, std::string_view name, std::string& line,
                           std::string& why) {
    PortTable table;
    // A failed read leaves the table empty, so the loop finds nothing and the answer is false.
    ReadPortTable(tablePath, table);
    for (const PortTableLine& at : table.lines) {
        const std::string_view trimmed = Trim(at.text);
        const size_t equals = trimmed.find('=');
        // Parsing left no name or path on a refused line, so its text is split again here. The
        // name is compared by spelling: "COM5" does not find a line "COM05=...".
        if (at.entry || equals == std::string_view::npos ||
            Trim(trimmed.substr(0, equals)) != name) {
            continue;
        }
        RemoteAddress address;
        const std::string_view path = Trim(trimmed.substr(equals + 1));
        if (IsRemotePortPath(path) && !ParseRemoteAddress(path, address, &why)) {
            line.assign(trimmed);
            return true;
        }
    }
    return false;
}

// devicePath is left as it was when no entry has the number.
bool LookUpPortPath(const std::string& tablePath, std::string_view name, std::string& devicePath) {
    PortTable table;
    ReadPortTable(tablePath, table);
    const PortTableLine* line = FindPortByName(table, name);
    if (line == nullptr) {
        return false;
    }
    devicePath = line->path;
    return true;
}

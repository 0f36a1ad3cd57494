// The port table ports.conf: the COM number of every serial device ever seen, one line
// "COMn=PATH" per port, "#" comments. A device keeps its number across re-plugging and
// restarts; hand-added lines name ports no hardware scan finds (a pty, a socat link).
// Lines that cannot be parsed are kept as they stand and ignored.
#pragma once

#include "serial/PortNames.h"

#include <string>
#include <string_view>
#include <vector>

// Highest number the table assigns: a port name holds at most two characters after "COM".
inline constexpr int kHighestPortNumber = 99;

struct PortTableLine {
    std::string text;   // the line as it stands, written back unchanged
    bool entry = false; // a line "COMn=PATH" with a usable name and a path
    std::string name;   // "COM7"
    std::string path;   // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"
};

struct PortTable {
    std::vector<PortTableLine> lines;
};

// Splits "COMn=PATH" (blanks around either part allowed); false for comments, empty lines,
// names other than "COM" and one or two digits of 1 to 99, an empty path, and a malformed
// remote address (PATH "rfc2217://HOST:PORT" or "tcp://HOST:PORT", see serial/RemoteAddress.h).
bool ParsePortTableLine(std::string_view line, std::string& name, std::string& path);
PortTable ParsePortTable(std::string_view text);
std::string FormatPortTable(const PortTable& table);

// Reads the table at tablePath; false (and an empty table) when there is none. An empty
// tablePath means the table of this process only, kept in memory.
bool ReadPortTable(const std::string& tablePath, PortTable& table);
// ReadPortTable for a caller that will rewrite the table: true when it was read or is missing
// (an empty table then); false when it exists but cannot be read, which must not be replaced.
bool ReadTableForRewrite(const std::string& tablePath, PortTable& table);
// Replaces the table atomically (temporary file, fsync, rename); false leaves the old file.
bool WritePortTable(const std::string& tablePath, const PortTable& table);

// Whether the line is an entry of port `number` ("COM05" and "COM5" are both number 5).
bool NamesPortNumber(const PortTableLine& line, int number);
// The first entry with that name's number / that path, or nullptr.
const PortTableLine* FindPortByName(const PortTable& table, std::string_view name);
const PortTableLine* FindPortByPath(const PortTable& table, std::string_view path);
// The lowest number from 1 that no entry uses, 0 when 1 to 99 are all taken.
int LowestFreePortNumber(const PortTable& table);
void AppendPortEntry(PortTable& table, const std::string& name, const std::string& path);

// Under the table's lock: re-reads the table, gives every path of devicePaths without an entry
// the lowest free number (in the order given), and rewrites the table when a number was
// assigned. table receives the result (with the new entries even when the write failed).
bool AssignPortNumbers(const std::string& tablePath, const std::vector<std::string>& devicePaths,
                       PortTable& table);
// Under the table's lock: appends "COMn=devicePath" (number 0: the lowest free one). Returns the
// name, or empty when the number is taken, none is free, or the write failed.
std::string AddPortTableEntry(const std::string& tablePath, int number,
                              const std::string& devicePath);
// Under the table's lock: removes the entries of that port number and exactly that path.
bool RemovePortTableEntry(const std::string& tablePath, std::string_view name,
                          std::string_view devicePath);

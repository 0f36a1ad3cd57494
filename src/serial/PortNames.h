// The port names of the port table (ports.conf) as the layers above the serial layer use them:
// the device path behind a name, and what is wrong with a line that names no port.
#pragma once

#include <string>
#include <string_view>

// The device path of a port name; false when the table has no such entry. An empty tablePath
// means the table of this process only, kept in memory.
bool LookUpPortPath(const std::string& tablePath, std::string_view name, std::string& devicePath);

// Why the table's line for name is no entry when its path is a malformed remote address:
// line receives the line as it stands and why what is wrong with it ("no port after the host").
// False when the table has no such line.
bool FindMalformedPortLine(const std::string& tablePath, std::string_view name, std::string& line,
                           std::string& why);

// "HOST:PORT" of a remote port's path ("rfc2217://HOST:PORT", "tcp://HOST:PORT") as the line
// writes it; empty for a device path or a malformed remote one.
std::string RemoteHostPortOf(std::string_view path);

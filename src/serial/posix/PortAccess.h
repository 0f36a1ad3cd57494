// Whether the user may use a serial device node, and what to tell a user who may not: on most
// systems /dev/ttyUSB0 and the like belong to the group dialout, which a new user is not in.
#pragma once

#include <string>
#include <string_view>

// The mark a port's description carries before its COM name when the user may not open it.
inline constexpr std::string_view kNoAccessMark = " - no access";

// False only when the node exists and the user lacks read or write permission on it; a node
// that is gone or cannot be checked is not held against the port (opening it tells).
bool MayReadAndWrite(const std::string& node);

// One line for standard error after an open of devicePath was refused for permission: the
// path, the group that owns the device, and how to join it.
std::string NoAccessLine(const std::string& devicePath);

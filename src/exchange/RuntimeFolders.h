// Where the running Vexal can be found: the per-user runtime folder that holds the
// single-instance lock and the exchange service's socket, and that socket's name and address.
#pragma once

#include <string>
#include <string_view>
#include <sys/un.h>

// The file name of the service's socket in the runtime folder.
inline constexpr std::string_view kExchangeSocketName = "Vexal.exchange.sock";

// The runtime folder (RuntimeFolderPath of the settings layer): $XDG_RUNTIME_DIR, else
// /tmp/vexal-<uid>, else a folder in the user's cache home, each only when it is a real folder of
// this user with mode 0700. Empty when no usable folder exists.
std::string LockFolderPath();

// The socket's path in folder; empty for an empty folder.
std::string ExchangeSocketPath(const std::string& folder);

// The address of the socket in folder. False with a one-line reason when there is no folder or
// the path does not fit a socket address.
bool ExchangeSocketAddress(const std::string& folder, sockaddr_un& address, std::string& reason);

/*
 * Derives the exchange socket's path and address from the runtime folder; an empty folder string
 * means there is none and is passed on as an empty path.
 */
#include "exchange/RuntimeFolders.h"

#include "settings/SettingsFolder.h"

#include <cstring>
#include <sys/socket.h>

std::string LockFolderPath() {
    return RuntimeFolderPath();
}

std::string ExchangeSocketPath(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    return folder + "/" + std::string(kExchangeSocketName);
}

bool ExchangeSocketAddress(const std::string& folder, sockaddr_un& address, std::string& reason) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string path = ExchangeSocketPath(folder);
    if (path.empty()) {
        reason = "no runtime folder for the exchange socket";
        return false;
    }
    // An equal length is refused too, because the copy below also needs room for the terminating
    // zero.
    if (path.size() >= sizeof address.sun_path) {
        reason = "the exchange socket's path " + path + " is too long for a socket address";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

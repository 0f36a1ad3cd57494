/*
 * Picks the back-end for a port path from a table of tests and factories, building the first one
 * that matches.
 */
#include "serial/PortBackends.h"

#include "serial/RemoteAddress.h"
#include "serial/net/RemotePort.h"
#include "serial/posix/PosixPort.h"

#include <array>

namespace {

struct BackendRow {
    bool (*takes)(std::string_view path);
    std::shared_ptr<PortBackend> (*make)();
};

// Order matters: the last row takes every path, so a row added after it would never be reached.
constexpr std::array<BackendRow, 2> kBackends{{
    {&IsRemotePortPath,
     [] { return std::shared_ptr<PortBackend>(std::make_shared<RemotePort>()); }},
    {[](std::string_view) { return true; },
     [] { return std::shared_ptr<PortBackend>(std::make_shared<PosixPort>()); }},
}};

} // namespace

std::shared_ptr<PortBackend> MakePortBackend(std::string_view path) {
    for (const BackendRow& row : kBackends) {
        if (row.takes(path)) {
            return row.make();
        }
    }
    return nullptr;
}

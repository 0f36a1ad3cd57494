// The back-ends there are, and which one a port-table path takes.
#pragma once

#include "serial/PortBackend.h"

#include <memory>
#include <string_view>

// A network line for "rfc2217://" and "tcp://" paths, else a device.
std::shared_ptr<PortBackend> MakePortBackend(std::string_view path);

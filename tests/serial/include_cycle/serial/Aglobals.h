// A globals header that uses a shared header and a back-end, and is used by the shared header.
#pragma once
#include "serial/PortTypes.h"
#include "serial/posix/Zp.h"

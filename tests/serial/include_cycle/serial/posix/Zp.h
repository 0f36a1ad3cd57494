// A back-end file that includes only a shared header.
#pragma once
#include "serial/PortTypes.h"

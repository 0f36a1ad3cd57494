// The hand-over of the line between two sources of exchanges (the terminal screen's typed
// commands, each client of the exchange service): a device may still be sending the tail of one
// source's reply after its read ended on the gap, and those bytes must not become the next
// source's reply.
#pragma once

#include "serial/PortSession.h"

#include <chrono>

// Reads and drops what the device sends until no byte has come for the read gap (the port's
// interval time-out) or until limit has passed, then purges both driver buffers. Runs on the
// calling thread; only while no transaction holds the port. False when the port failed.
bool LetLineFallQuiet(PortSession& session, std::chrono::milliseconds limit);

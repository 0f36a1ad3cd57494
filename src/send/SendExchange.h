// One exchange on the calling thread: purge, write the frame, wait and read the reply, judge
// it, all on vexal-send's own thread with the serial layer's operations. No worker, no
// hand-over between threads and no allocation for the exchange itself: the frame and the
// received bytes go through buffers kept from one exchange to the next.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"

#include <array>
#include <string>
#include <string_view>

// The read ends at the reply's first complete delimiter (--until-delimiter) and the result is
// judged at once; otherwise the read ends on the port's time-outs and the terminal screen's 50 ms
// pause comes before the judgement, as a worker would publish it.
struct ExchangeWaits {
    bool untilDelimiter = true;
};

// The buffers of one port's exchanges.
struct ExchangeBuffers {
    std::string frame;
    std::array<char, kReplyBufferSize> received{};
};

// How long the terminal screen waits for a reply before "Response Timeout": the response
// time-out's counted 10 ms passes with the display passes between them, in milliseconds.
long long ResponseTimeoutMs(const SettingsRecord& settings);

// Runs one exchange of command (unframed, Latin-1) on session and returns its outcome as the
// terminal screen's transaction would: the response time-out (R_TIMEOUT "ON") ends the wait
// with StatusTimeout, a cancelled read (CancelPortRead, a signal) with StatusAborted, a failed
// write or read with StatusCommError. Fills the session's transaction fields (reply buffer and
// text, received length, writeNs, lastByteNs, readEnd) as the worker does.
ResponseStatus ExchangeOnThisThread(PortSession& session, const SettingsRecord& settings,
                                    std::string_view command, ExchangeWaits waits,
                                    ExchangeBuffers& buffers);

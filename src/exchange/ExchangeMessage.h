// The messages of the exchange service, by which vexal-send runs its exchanges through the
// running Vexal. Each message is a 4-byte big-endian body length followed by that many bytes of
// one JSON object (UTF-8).
//
// Request:  {"port": "COM20", "command": "49443f", "until_delimiter": false}
//   kind     (may be left out: "exchange") "exchange" runs the command; "holds" asks only
//            whether the running Vexal holds the port (answered at once, nothing is sent:
//            "ok", "no-port" or "other-port")
//   port     the COM name the client means; the service answers "other-port" when Vexal holds
//            another one
//   path     (may be left out) the port table's path of that name on the client's side; when
//            given, the service answers "other-port" when its own port is another device
//   command  (exchange) the unframed command bytes (Latin-1) as lower- or upper-case hex, at
//            most 1023 bytes; the service also refuses one whose frame, with the delimiter in
//            force, passes the longest write the port layer makes
//   until_delimiter  (may be left out: false) the reply ends at its first complete delimiter,
//            as vexal-send --until-delimiter reads it
// Reply:    {"status": "ok", "response_status": 0, "reply": "4f4b0d", "kept": "4f4b0d",
//            "received_length": 2, "delimiter": "CR", "com_buf": "2K",
//            "round_trip_us": 5230, "ended_by": "gap", "message": ""}
//   status           a name of kExchangeStatusTable (terminal/ExchangeLog.h): an exchange that
//                    ran has the exchange log's name of its status ("ok", "timeout", ...)
//   response_status  the transaction's ResponseStatus (exchanges that ran)
//   reply            the judged reply text as hex; kept: the received bytes kept in the reply
//                    buffer (up to the receive limit) as hex
//   received_length  bytes read minus one, as the reply buffer keeps it
//   delimiter, com_buf  the settings the exchange ran with, so the client renders as the log
//   round_trip_us    from the write of the frame to the reply's last byte, in microseconds;
//                    -1 when no byte came
//   ended_by         what ended the reply ("gap", "delimiter", "buffer-full",
//                    "total-timeout"), empty when no read ended it
//   message          a one-line reason for the statuses that did not run an exchange
#pragma once

#include "terminal/ExchangeLog.h"

#include <cstdint>
#include <string>
#include <string_view>

// A request body longer than this is refused before it is read.
inline constexpr std::uint32_t kExchangeMaxRequestBody = 4096;
// A reply carries up to two 8 KiB byte fields as hex and a few short fields.
inline constexpr std::uint32_t kExchangeMaxReplyBody = 64 * 1024;
inline constexpr std::size_t kExchangeHeaderBytes = 4;

enum class RequestKind {
    Exchange, // run the command
    Holds,    // whether the running Vexal holds the port
};

struct ExchangeRequest {
    std::string port;
    std::string command; // Latin-1 bytes, unframed
    bool untilDelimiter = false;
    RequestKind kind = RequestKind::Exchange;
    std::string path{}; // the client's device path of port; empty: not compared
};

struct ExchangeReply {
    ExchangeStatus status = ExchangeStatus::CommError;
    int responseStatus = -1;
    std::string reply; // bytes
    std::string kept;  // bytes
    int receivedLength = -1;
    std::string delimiter;
    std::string comBuf;
    long long roundTripMicros = -1;
    std::string endedBy;
    std::string message;
};

// The header and body of one message.
std::string FrameExchangeMessage(std::string_view body);

enum class MessageTake {
    Incomplete, // more bytes are needed
    Complete,   // body holds the first message; it was removed from buffer
    Oversized,  // the announced length is above limit: the stream cannot be read on
};
MessageTake TakeExchangeMessage(std::string& buffer, std::uint32_t limit, std::string& body);

std::string ExchangeRequestBody(const ExchangeRequest& request);
// False with a one-line reason for a body that is not a well-formed request.
bool ParseExchangeRequest(std::string_view body, ExchangeRequest& request, std::string& error);

std::string ExchangeReplyBody(const ExchangeReply& reply);
bool ParseExchangeReply(std::string_view body, ExchangeReply& reply, std::string& error);

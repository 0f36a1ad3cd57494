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
//   source   (exchange; may be left out: "script") "poll" for a monitor's poll: only where the
//            exchange is pushed to the subscribers is it told apart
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
//
// Subscription (vexal-monitor): {"kind": "subscribe"} is answered {"kind": "subscribed",
// "status": "ok"} (or {"status": "busy", "message": ...} when kMaxSubscribers are attached);
// then every completed exchange of Vexal is pushed as {"kind": "exchange", "source": "typed" |
// "script" | "poll", ...every field of its exchange log line, with the log's names and
// values}, in the order the exchanges ended. A subscriber that falls kMaxSubscriberBacklog
// behind gets {"kind": "dropped", "message": ...} and the connection closes.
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

// At most this many subscribers at once, each with at most this many bytes queued for it.
inline constexpr int kMaxSubscribers = 8;
inline constexpr std::size_t kMaxSubscriberBacklog = 1024 * 1024;

enum class RequestKind {
    Exchange,  // run the command
    Holds,     // whether the running Vexal holds the port
    Subscribe, // push every completed exchange to this connection from now on
};

// Where an exchange came from, as the pushes name it.
enum class ExchangeSource {
    Typed,  // the terminal screen
    Script, // a client of the service (vexal-send)
    Poll,   // a monitor's poll through the service
};
std::string_view ExchangeSourceName(ExchangeSource source);

struct ExchangeRequest {
    std::string port;
    std::string command; // Latin-1 bytes, unframed
    bool untilDelimiter = false;
    RequestKind kind = RequestKind::Exchange;
    std::string path{}; // the client's device path of port; empty: not compared
    ExchangeSource source = ExchangeSource::Script; // Script or Poll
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

// The subscription's messages, both ways.
std::string SubscribeRequestBody();
std::string SubscribedBody();
// The refusal of a subscription when kMaxSubscribers are attached.
std::string SubscriptionBusyBody(std::string_view message);
// One completed exchange: the exchange log's line of record with kind and source before its
// fields.
std::string ExchangePushBody(const ExchangeRecord& record, ExchangeSource source);
std::string DroppedBody(std::string_view message);

// What a subscriber reads.
struct ServiceMessage {
    enum class Kind {
        Subscribed,
        Exchange, // fields: the whole body, the exchange log's fields with kind and source
        Dropped,
        Answer, // any other answer of the service (busy, refused, ...): status and message
    };
    Kind kind = Kind::Answer;
    ExchangeSource source = ExchangeSource::Script; // Exchange
    std::string status;                             // Answer
    std::string message;                            // Dropped and Answer
};
// False with a one-line reason for a body that is none of them.
bool ParseServiceMessage(std::string_view body, ServiceMessage& message, std::string& error);

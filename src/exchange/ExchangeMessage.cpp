/*
 * Builds and reads the bodies of the exchange protocol and the length header in front of them.
 * Outgoing structs become compact JSON text, which FrameExchangeMessage wraps; on the receiving
 * side TakeExchangeMessage cuts one body off the collected bytes and a Parse function checks it.
 * Byte fields travel as hex, because JSON text cannot hold arbitrary bytes. The Parse functions
 * fill a local struct and move it out only at the end, so a refused body leaves the caller's
 * struct as it was and sets just the error.
 */
#include "exchange/ExchangeMessage.h"

#include "serial/PortSession.h"
#include "terminal/Framing.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

// The buffer size as a size_t, so that ParseExchangeReply compares it with string sizes without
// mixing signed and unsigned.
constexpr auto kReplyBytes = static_cast<std::size_t>(kReplyBufferSize);

// The value of key as a string, when it is one.
bool StringField(const Json& object, const char* key, std::string& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        // A missing key and a value of another type look the same to the caller. value keeps what
        // it held, so a default set before the call survives.
        return false;
    }
    value = found->get<std::string>();
    return true;
}

// Takes JSON integers only: 5 passes, while 5.0 and "5" are refused. On false, value is unchanged.
bool IntegerField(const Json& object, const char* key, long long& value) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) {
        return false;
    }
    value = found->get<long long>();
    return true;
}

// False covers a missing key, a value that is no string and text that HexToBytes refuses; the
// callers report all three with one reason.
bool HexField(const Json& object, const char* key, std::string& bytes) {
    std::string hex;
    return StringField(object, key, hex) && HexToBytes(hex, bytes);
}

} // namespace

// Writes the length high byte first, whatever the byte order of the machine: a body of 300 bytes
// gets the header 00 00 01 2C.
std::string FrameExchangeMessage(std::string_view body) {
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string message;
    message.reserve(kExchangeHeaderBytes + body.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        message += static_cast<char>((size >> shift) & 0xFF);
    }
    message.append(body);
    return message;
}

// Takes at most one message per call, so a caller whose read brought several calls again until the
// result is not Complete. Incomplete and Oversized leave buffer and body untouched. A length of 0
// is a complete message with an empty body.
MessageTake TakeExchangeMessage(std::string& buffer, std::uint32_t limit, std::string& body) {
    if (buffer.size() < kExchangeHeaderBytes) {
        return MessageTake::Incomplete;
    }
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < kExchangeHeaderBytes; ++i) {
        // The cast to unsigned char matters where char is signed: a byte such as 0x90 would
        // otherwise widen with its upper bits set and spoil the length.
        size = (size << 8) | static_cast<unsigned char>(buffer[i]);
    }
    // Judged from the header alone, before the body has arrived, so a caller need not collect a
    // body it would refuse.
    if (size > limit) {
        return MessageTake::Oversized;
    }
    // The first check ensures the subtraction cannot go below zero; adding the header size to size
    // instead could wrap where size_t has 32 bits.
    if (buffer.size() - kExchangeHeaderBytes < size) {
        return MessageTake::Incomplete;
    }
    body.assign(buffer, kExchangeHeaderBytes, size);
    buffer.erase(0, kExchangeHeaderBytes + size);
    return MessageTake::Complete;
}

namespace {

struct KindRow {
    RequestKind kind;
    std::string_view name;
};
// Read in both directions, by KindName for writing and KindOfName for parsing, so the two sides
// cannot drift apart. A new kind needs its row here, or it would be sent as "exchange".
constexpr KindRow kRequestKinds[] = {
    {RequestKind::Exchange, "exchange"},
    {RequestKind::Holds, "holds"},
    {RequestKind::Subscribe, "subscribe"},
};

struct SourceRow {
    ExchangeSource source;
    std::string_view name;
};
constexpr SourceRow kSources[] = {
    {ExchangeSource::Typed, "typed"},
    {ExchangeSource::Script, "script"},
    {ExchangeSource::Poll, "poll"},
};

// The match is exact, including case. On false, source keeps its value.
bool SourceOfName(std::string_view name, ExchangeSource& source) {
    for (const SourceRow& row : kSources) {
        if (row.name == name) {
            source = row.source;
            return true;
        }
    }
    return false;
}

bool KindOfName(std::string_view name, RequestKind& kind) {
    for (const KindRow& row : kRequestKinds) {
        if (row.name == name) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

std::string_view KindName(RequestKind kind) {
    for (const KindRow& row : kRequestKinds) {
        if (row.kind == kind) {
            return row.name;
        }
    }
    return "exchange";
}

} // namespace

std::string_view ExchangeSourceName(ExchangeSource source) {
    for (const SourceRow& row : kSources) {
        if (row.source == source) {
            return row.name;
        }
    }
    return "script";
}

// Leaves out what the parser assumes by default: the kind of an exchange, the source "script" and
// an empty path. A Holds request for COM20 without a path becomes {"kind":"holds","port":"COM20"}.
std::string ExchangeRequestBody(const ExchangeRequest& request) {
    if (request.kind == RequestKind::Subscribe) {
        return SubscribeRequestBody();
    }
    Json body = {{"port", request.port}};
    if (request.kind != RequestKind::Exchange) {
        body["kind"] = KindName(request.kind);
    }
    if (request.kind == RequestKind::Exchange && request.source != ExchangeSource::Script) {
        body["source"] = ExchangeSourceName(request.source);
    }
    if (!request.path.empty()) {
        body["path"] = request.path;
    }
    if (request.kind == RequestKind::Exchange) {
        body["command"] = BytesToHex(request.command);
        body["until_delimiter"] = request.untilDelimiter;
    }
    // A path is the client's file name: bytes in it that are no UTF-8 become U+FFFD (and then
    // match no path of the service's).
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Checks in stages, kind first, because the kind decides which other fields are needed. Keys it
// does not look for are ignored.
bool ParseExchangeRequest(std::string_view body, ExchangeRequest& request, std::string& error) {
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
    // turns into an ordinary refusal.
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = "the request is not a JSON object";
        return false;
    }
    ExchangeRequest read;
    if (const auto kind = parsed.find("kind"); kind != parsed.end()) {
        if (!kind->is_string() || !KindOfName(kind->get<std::string>(), read.kind)) {
            error = "the request's kind is none the service knows";
            return false;
        }
    }
    // Must come before the port check, since a subscription body carries no port.
    if (read.kind == RequestKind::Subscribe) {
        request = std::move(read);
        return true;
    }
    if (!StringField(parsed, "port", read.port) || read.port.empty()) {
        error = "the request names no port";
        return false;
    }
    if (parsed.contains("path") && !StringField(parsed, "path", read.path)) {
        error = "the request's path is not text";
        return false;
    }
    // A Holds request ends here: a command, source or until_delimiter in it is not even looked at.
    if (read.kind == RequestKind::Holds) {
        request = std::move(read);
        return true;
    }
    if (const auto source = parsed.find("source"); source != parsed.end()) {
        // A request names only where it comes from; "typed" is the terminal screen's alone.
        if (!source->is_string() || !SourceOfName(source->get<std::string>(), read.source) ||
            read.source == ExchangeSource::Typed) {
            error = "the request's source is neither \"script\" nor \"poll\"";
            return false;
        }
    }
    if (!HexField(parsed, "command", read.command)) {
        error = "the request's command is not hex text";
        return false;
    }
    if (const auto until = parsed.find("until_delimiter"); until != parsed.end()) {
        if (!until->is_boolean()) {
            error = "the request's until_delimiter is not true or false";
            return false;
        }
        read.untilDelimiter = until->get<bool>();
    }
    // Counts the decoded bytes, not the hex digits, of which there are two for each byte.
    if (read.command.size() > static_cast<std::size_t>(kMaxWriteBytes)) {
        error = "the command is longer than " + std::to_string(kMaxWriteBytes) + " bytes";
        return false;
    }
    request = std::move(read);
    return true;
}

std::string ExchangeReplyBody(const ExchangeReply& reply) {
    const Json body = {
        {"status", std::string(ExchangeStatusText(reply.status))},
        {"response_status", reply.responseStatus},
        {"reply", BytesToHex(reply.reply)},
        {"kept", BytesToHex(reply.kept)},
        {"received_length", reply.receivedLength},
        {"delimiter", reply.delimiter},
        {"com_buf", reply.comBuf},
        {"round_trip_us", reply.roundTripMicros},
        {"ended_by", reply.endedBy},
        {"message", reply.message},
    };
    // The reason is for people: bytes in it that are no UTF-8 become U+FFFD on the wire.
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Unlike a request, a reply has no optional fields: the first one missing or of the wrong type
// ends the chain and refuses the whole body.
bool ParseExchangeReply(std::string_view body, ExchangeReply& reply, std::string& error) {
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = "the reply is not a JSON object";
        return false;
    }
    ExchangeReply read;
    std::string status;
    long long responseStatus = 0;
    long long receivedLength = 0;
    if (!StringField(parsed, "status", status) || !ExchangeStatusOfText(status, read.status) ||
        !IntegerField(parsed, "response_status", responseStatus) ||
        !IntegerField(parsed, "received_length", receivedLength) ||
        !IntegerField(parsed, "round_trip_us", read.roundTripMicros) ||
        !HexField(parsed, "reply", read.reply) || !HexField(parsed, "kept", read.kept) ||
        !StringField(parsed, "delimiter", read.delimiter) ||
        !StringField(parsed, "com_buf", read.comBuf) ||
        !StringField(parsed, "ended_by", read.endedBy) ||
        !StringField(parsed, "message", read.message)) {
        error = "the reply lacks a field or has one of the wrong kind";
        return false;
    }
    // The ranges are checked while the numbers are still long long. After narrowing to int,
    // 4294967296 would arrive as 0 and pass. For both numbers -1 is a legal value, the one a fresh
    // ExchangeReply starts with.
    if (responseStatus < -1 || responseStatus > 255 || receivedLength < -1 ||
        receivedLength >= kReplyBufferSize || read.kept.size() > kReplyBytes ||
        read.reply.size() > kReplyBytes) {
        error = "the reply holds a value out of range";
        return false;
    }
    read.responseStatus = static_cast<int>(responseStatus);
    read.receivedLength = static_cast<int>(receivedLength);
    reply = std::move(read);
    return true;
}

std::string SubscribeRequestBody() {
    return R"({"kind":"subscribe"})";
}

std::string SubscribedBody() {
    return R"({"kind":"subscribed","status":"ok"})";
}

// Carries no kind, and by that ParseServiceMessage tells it from the subscription's own messages
// and reads it as an Answer.
std::string SubscriptionBusyBody(std::string_view message) {
    const Json body = {{"status", "busy"}, {"message", message}};
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ExchangePushBody(const ExchangeRecord& record, ExchangeSource source) {
    // The log's own line, so that every field has the name and value the log gives it: its
    // opening brace and its line feed make way for kind and source.
    const std::string line = FormatExchangeLine(record);
    std::string body = R"({"kind":"exchange","source":")";
    body += ExchangeSourceName(source);
    body += "\",";
    // Starting at 1 skips the opening brace, and size - 2 characters from there stop before the
    // line feed but keep the closing brace. A line {"a":1} with its line feed has 8 characters, so
    // the 6 characters "a":1} are appended.
    body.append(line, 1, line.size() - 2);
    return body;
}

std::string DroppedBody(std::string_view message) {
    const Json body = {{"kind", "dropped"}, {"message", message}};
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Sorts a body by its kind, or by its status when it has no kind. For an exchange only the source
// is taken out; the log fields stay in body for the caller to read.
bool ParseServiceMessage(std::string_view body, ServiceMessage& message, std::string& error) {
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = "the message is not a JSON object";
        return false;
    }
    ServiceMessage read;
    std::string kind;
    // Kept apart from the text of kind, so that a body with an empty kind is refused instead of
    // passing as an Answer.
    const bool hasKind = parsed.contains("kind");
    if (hasKind && !StringField(parsed, "kind", kind)) {
        error = "the message's kind is not text";
        return false;
    }
    // Both results are ignored on purpose: these fields are optional here, and one that is absent
    // stays empty.
    StringField(parsed, "status", read.status);
    StringField(parsed, "message", read.message);
    if (kind == "subscribed") {
        read.kind = ServiceMessage::Kind::Subscribed;
    } else if (kind == "exchange") {
        std::string source;
        // "typed" is accepted here, though ParseExchangeRequest refuses it, because pushes also
        // report what the terminal screen sent.
        if (!StringField(parsed, "source", source) || !SourceOfName(source, read.source)) {
            error = "the exchange names no source";
            return false;
        }
        read.kind = ServiceMessage::Kind::Exchange;
    } else if (kind == "dropped") {
        read.kind = ServiceMessage::Kind::Dropped;
    } else if (!hasKind && !read.status.empty()) {
        read.kind = ServiceMessage::Kind::Answer;
    } else {
        error = "the message is of no kind a subscriber knows";
        return false;
    }
    message = std::move(read);
    return true;
}

// The exchange service's request reader on any byte stream a client may send: the messages are
// taken one by one as the service takes them, each parsed as a request, and each reply parsed as
// vexal-send parses it and as a subscriber parses the service's messages.
// Properties: nothing longer than the request limit is ever taken; a stream is consumed from the
// front only; a request that parses holds a port name (a subscription excepted) and at most
// 1023 command bytes, and
// parses again to the same request after it is written out; the same holds for a reply.
#include "FuzzSupport.h"

#include "exchange/ExchangeMessage.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string stream(reinterpret_cast<const char*>(data), size);
    std::string body;
    for (;;) {
        const std::size_t before = stream.size();
        const MessageTake take = TakeExchangeMessage(stream, kExchangeMaxRequestBody, body);
        if (take != MessageTake::Complete) {
            FUZZ_CHECK(stream.size() == before);
            break;
        }
        FUZZ_CHECK(body.size() <= kExchangeMaxRequestBody);
        FUZZ_CHECK(stream.size() == before - kExchangeHeaderBytes - body.size());

        ExchangeRequest request;
        std::string error;
        if (ParseExchangeRequest(body, request, error)) {
            FUZZ_CHECK(request.kind == RequestKind::Subscribe || !request.port.empty());
            FUZZ_CHECK(request.command.size() <= 1023);
            ExchangeRequest again;
            FUZZ_CHECK(ParseExchangeRequest(ExchangeRequestBody(request), again, error));
            FUZZ_CHECK(again.kind == request.kind && again.port == request.port &&
                       again.command == request.command &&
                       again.untilDelimiter == request.untilDelimiter);
        } else {
            FUZZ_CHECK(!error.empty());
        }
        // What a subscriber reads: a message that parses names a kind it knows.
        ServiceMessage message;
        if (!ParseServiceMessage(body, message, error)) {
            FUZZ_CHECK(!error.empty());
        }
        ExchangeReply reply;
        if (ParseExchangeReply(body, reply, error)) {
            ExchangeReply again;
            FUZZ_CHECK(ParseExchangeReply(ExchangeReplyBody(reply), again, error));
            FUZZ_CHECK(again.reply == reply.reply && again.kept == reply.kept &&
                       again.status == reply.status);
        }
    }
    return 0;
}

// The exchange service's messages: framing, requests and replies both ways, and the requests a
// broken or hostile client may send.
#include "exchange/ExchangeMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the exchange messages through their text form in memory, without a socket.
// TakeExchangeMessage cuts whole bodies off the front of a growing buffer, and the parsers turn a
// body into a request, a reply or a service message. Bodies from the matching writers show that
// values survive the trip, while handwritten JSON pins the format and supplies input to be
// refused. A parser reports failure by returning false and filling the error text.
TEST(ExchangeMessage, MessagesAreTakenOneByOneAndAnOversizedLengthStopsTheStream) {
    // The third frame is cut after 6 bytes, its 4 header bytes and "th", so the "ird" appended
    // later completes it.
    std::string buffer = FrameExchangeMessage("first") + FrameExchangeMessage("") +
                         FrameExchangeMessage("third").substr(0, 6);
    EXPECT_EQ(buffer.substr(0, 4), std::string("\0\0\0\5", 4)) << "big-endian length";
    std::string body;
    ASSERT_EQ(TakeExchangeMessage(buffer, 16, body), MessageTake::Complete);
    EXPECT_EQ(body, "first");
    // An empty body is a whole message; only the return value tells it from one that has not fully
    // arrived.
    ASSERT_EQ(TakeExchangeMessage(buffer, 16, body), MessageTake::Complete);
    EXPECT_EQ(body, "");
    // Incomplete must leave the partial frame in the buffer, since the next bytes are appended to
    // it.
    EXPECT_EQ(TakeExchangeMessage(buffer, 16, body), MessageTake::Incomplete);
    buffer += "ird";
    ASSERT_EQ(TakeExchangeMessage(buffer, 16, body), MessageTake::Complete);
    EXPECT_EQ(body, "third");
    EXPECT_TRUE(buffer.empty());

    std::string three("\0\0", 2);
    EXPECT_EQ(TakeExchangeMessage(three, 16, body), MessageTake::Incomplete);
    // Only the 4 header bytes announcing 17 are given, against a limit of 16. Incomplete would be
    // the wrong answer, as the caller would go on collecting a body it must not accept.
    std::string huge = FrameExchangeMessage(std::string(17, 'x')).substr(0, 4);
    EXPECT_EQ(TakeExchangeMessage(huge, 16, body), MessageTake::Oversized)
        << "refused on its header alone";
}

TEST(ExchangeMessage, RequestsAndRepliesKeepEveryByte) {
    // All 256 byte values, among them NUL, quotes and bytes that are no valid UTF-8. They pass
    // through JSON because a command travels as hex digits, "41" for the letter A.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    ExchangeRequest request;
    std::string error;
    ASSERT_TRUE(ParseExchangeRequest(ExchangeRequestBody({"COM20", all}), request, error)) << error;
    EXPECT_EQ(request.port, "COM20");
    EXPECT_EQ(request.command, all);

    ExchangeReply sent;
    sent.status = ExchangeStatus::Overflow;
    sent.responseStatus = 3;
    sent.reply = all;
    sent.kept = all.substr(0, 100);
    // Matches neither the 256 bytes of reply nor the 100 kept, so a length recomputed from either
    // would be noticed.
    sent.receivedLength = 1025;
    sent.delimiter = "STX_ETX";
    sent.comBuf = "1K";
    sent.roundTripMicros = 123456;
    sent.message = "bytes \xff that are no UTF-8";
    ExchangeReply got;
    ASSERT_TRUE(ParseExchangeReply(ExchangeReplyBody(sent), got, error)) << error;
    EXPECT_EQ(got.status, ExchangeStatus::Overflow);
    EXPECT_EQ(got.responseStatus, 3);
    EXPECT_EQ(got.reply, all);
    EXPECT_EQ(got.kept, sent.kept);
    EXPECT_EQ(got.receivedLength, 1025);
    EXPECT_EQ(got.delimiter, "STX_ETX");
    EXPECT_EQ(got.comBuf, "1K");
    EXPECT_EQ(got.roundTripMicros, 123456);
    // The message is text, unlike reply and kept: the lone byte ff comes back as U+FFFD, which is
    // ef bf bd in UTF-8.
    EXPECT_EQ(got.message, "bytes \xef\xbf\xbd that are no UTF-8");
}

TEST(ExchangeMessage, TheQuestionWhetherVexalHoldsAPortCarriesNoCommand) {
    ExchangeRequest asked;
    asked.kind = RequestKind::Holds;
    asked.port = "COM5";
    asked.path = "rfc2217://bench:4001";
    const std::string body = ExchangeRequestBody(asked);
    // Looks for the field's name, so even an empty command field would fail.
    EXPECT_EQ(body.find("command"), std::string::npos) << body;
    ExchangeRequest got;
    std::string error;
    ASSERT_TRUE(ParseExchangeRequest(body, got, error)) << error;
    EXPECT_EQ(got.kind, RequestKind::Holds);
    EXPECT_EQ(got.port, "COM5");
    EXPECT_EQ(got.path, "rfc2217://bench:4001");
    // A request without kind is an exchange, as before there were kinds.
    ASSERT_TRUE(ParseExchangeRequest(R"({"port":"COM5","command":"41"})", got, error)) << error;
    // The same request object still held kind Holds and a path from the parse before, so this also
    // shows that parsing resets fields the body leaves out.
    EXPECT_EQ(got.kind, RequestKind::Exchange);
    EXPECT_TRUE(got.path.empty());
}

TEST(ExchangeMessage, APushIsTheExchangeLogsLineWithItsSource) {
    ExchangeRecord record;
    record.port = "COM20";
    record.command = "ECHO \xe9";
    record.reply = "\xe9";
    record.replyBytes = "\xe9\r";
    record.roundTripUs = 812;
    record.replyEnd = ReadEndGap;
    const std::string line = FormatExchangeLine(record);
    const std::string push = ExchangePushBody(record, ExchangeSource::Poll);
    // The push is the log line with two fields put in front: substr drops the line's opening
    // brace, which the new prefix supplies, and its last character. The closing brace has to
    // remain, since the push is parsed as JSON next.
    EXPECT_EQ(push, R"({"kind":"exchange","source":"poll",)" + line.substr(1, line.size() - 2));
    ServiceMessage read;
    std::string error;
    ASSERT_TRUE(ParseServiceMessage(push, read, error)) << error;
    EXPECT_EQ(read.kind, ServiceMessage::Kind::Exchange);
    EXPECT_EQ(read.source, ExchangeSource::Poll);

    // The busy answer must stay last: the status and message checked after the loop are those its
    // parse left in read.
    const struct {
        std::string body;
        ServiceMessage::Kind kind;
    } answers[] = {
        {SubscribedBody(), ServiceMessage::Kind::Subscribed},
        {DroppedBody("behind"), ServiceMessage::Kind::Dropped},
        {SubscriptionBusyBody("eight already"), ServiceMessage::Kind::Answer},
    };
    for (const auto& answer : answers) {
        ASSERT_TRUE(ParseServiceMessage(answer.body, read, error)) << answer.body;
        EXPECT_EQ(read.kind, answer.kind) << answer.body;
    }
    EXPECT_EQ(read.status, "busy");
    EXPECT_EQ(read.message, "eight already");
    // In turn: no object, a known kind without its fields, an unknown kind, and no kind at all.
    for (const char* wrong : {"[]", R"({"kind":"exchange"})", R"({"kind":"launch"})", "{}"}) {
        EXPECT_FALSE(ParseServiceMessage(wrong, read, error)) << wrong;
    }

    // Requests: a subscription names nothing else; a poll says so, a script need not.
    ExchangeRequest request;
    ASSERT_TRUE(ParseExchangeRequest(SubscribeRequestBody(), request, error)) << error;
    EXPECT_EQ(request.kind, RequestKind::Subscribe);
    ExchangeRequest poll;
    poll.port = "COM20";
    poll.command = "MEAS?";
    poll.source = ExchangeSource::Poll;
    ASSERT_TRUE(ParseExchangeRequest(ExchangeRequestBody(poll), request, error)) << error;
    EXPECT_EQ(request.source, ExchangeSource::Poll);
    EXPECT_FALSE(
        ParseExchangeRequest(R"({"port":"COM20","command":"41","source":"typed"})", request, error))
        << "only the terminal screen types";
}

TEST(ExchangeMessage, EveryStatusHasItsNameBothWaysAndTheLogsNameWhenItRan) {
    // Walks the table itself, so a new status is covered as soon as it has a row.
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        ExchangeStatus back = ExchangeStatus::Ok;
        ASSERT_TRUE(ExchangeStatusOfText(row.name, back)) << row.name;
        EXPECT_EQ(back, row.status);
        EXPECT_EQ(ExchangeStatusText(row.status), row.name);
        int response = 0;
        // The names of an exchange that ran are the exchange log's; the service's own answers
        // are no outcome a script's "status" step may expect.
        EXPECT_EQ(ExchangeStatusOfName(row.name, response), row.response != kExchangeNotRun)
            << row.name;
        if (row.response != kExchangeNotRun) {
            EXPECT_EQ(ExchangeStatusName(row.response), row.name);
            EXPECT_EQ(response, row.response);
        }
    }
    // Names are matched with their case, so capitals are refused.
    ExchangeStatus status = ExchangeStatus::Ok;
    EXPECT_FALSE(ExchangeStatusOfText("OK", status));
    EXPECT_EQ(ExchangeStatusOfResponse(StatusTimeout), ExchangeStatus::Timeout);
    // The service's own answers have kExchangeNotRun as their response, so that number cannot lead
    // back to one of them and gives CommError.
    EXPECT_EQ(ExchangeStatusOfResponse(kExchangeNotRun), ExchangeStatus::CommError);
}

TEST(ExchangeMessage, MalformedRequestsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::string body;
    };
    // The limits are worked out in hex digits: 2048 of them make 1024 bytes, one more than
    // allowed. The NUL case passes its length of 31 explicitly, 15 characters on each side of the
    // NUL, because a string built from the literal alone would end after the first 15. The nested
    // arrays check that depth ends in a refusal and not in an exhausted stack.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "hello"},
        {"JSON cut short", R"({"port":"COM1","command":"41")"},
        {"an array", R"(["COM1","41"])"},
        {"a string", R"("COM1")"},
        {"no port", R"({"command":"41"})"},
        {"an empty port", R"({"port":"","command":"41"})"},
        {"a port that is a number", R"({"port":1,"command":"41"})"},
        {"no command", R"({"port":"COM1"})"},
        {"a command that is a number", R"({"port":"COM1","command":41})"},
        {"an odd number of hex digits", R"({"port":"COM1","command":"414"})"},
        {"a digit that is no hex", R"({"port":"COM1","command":"4z"})"},
        {"a command longer than 1023 bytes",
         R"({"port":"COM1","command":")" + std::string(2048, 'a') + R"("})"},
        {"a NUL inside the text", std::string("{\"port\":\"COM1\",\0\"command\":\"41\"}", 31)},
        {"nesting far too deep", std::string(5000, '[') + std::string(5000, ']')},
        {"a kind the service does not know", R"({"kind":"launch","port":"COM1"})"},
        {"a kind that is no text", R"({"kind":1,"port":"COM1","command":"41"})"},
        {"a question without port", R"({"kind":"holds"})"},
        {"a path that is no text", R"({"kind":"holds","port":"COM1","path":7})"},
    };
    for (const Case& c : cases) {
        // Both are new for each case, so a reason left by an earlier one cannot satisfy the check
        // that error is filled.
        ExchangeRequest request;
        std::string error;
        EXPECT_FALSE(ParseExchangeRequest(c.body, request, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    ExchangeRequest longest;
    std::string error;
    // The accepted side of the limit: 1023 bytes, written as 2046 digits, must pass where the 2048
    // digits above are refused.
    EXPECT_TRUE(
        ParseExchangeRequest(ExchangeRequestBody({"COM1", std::string(1023, 'A')}), longest, error))
        << "1023 bytes is the longest frame the port writes";
}

} // namespace

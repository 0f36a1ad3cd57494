// The script parser, the escapes, the expectations and the reports of vexal-send, by tables.
#include "send/SendReport.h"
#include "send/SendScript.h"

#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A script's steps in one line each: "send@2 ID? [exact VEXAL]", "wait@3 100", "repeat@4 2 {".
void Describe(const std::vector<ScriptStep>& steps, std::vector<std::string>& out) {
    for (const ScriptStep& step : steps) {
        const std::string at = "@" + std::to_string(step.line) + " ";
        switch (step.kind) {
        case ScriptStep::Kind::Send:
            // An empty command leaves two spaces before the bracket, as in "send@2  []".
            out.push_back("send" + at + step.command + " [" +
                          DescribeExpectation(step.expectation) + "]");
            break;
        case ScriptStep::Kind::Wait:
            out.push_back("wait" + at + std::to_string(step.number));
            break;
        case ScriptStep::Kind::Repeat:
            out.push_back("repeat" + at + std::to_string(step.number) + " {");
            Describe(step.body, out);
            out.push_back("}");
            break;
        }
    }
}

TEST(ParseSendScript, AcceptedScripts) {
    struct Case {
        const char* what;
        std::string text;
        bool escapes;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"every step, comments, blank lines, CR LF ends, indentation",
         "# a check\r\nsend ID?\r\nexpect VEXAL DEVSIM 1.0\r\n\r\n  send ECHO a b\n"
         "  match ^a b$\nsend SILENT\nstatus timeout\nwait 250\nrepeat 2\n send NUL\nend\n",
         false,
         {"send@2 ID? [VEXAL DEVSIM 1.0]", "send@5 ECHO a b [/^a b$/]",
          "send@7 SILENT [status timeout]", "wait@9 250", "repeat@10 2 {", "send@11 NUL []", "}"}},
        {"a send without expectation, an empty send, an empty expected reply, no last LF",
         "send ECHO\nsend\nsend RAW 0D\nexpect ",
         false,
         {"send@1 ECHO []", "send@2  []", "send@3 RAW 0D []"}},
        {"nested repeats",
         "repeat 3\nrepeat 2\nsend A\nend\nwait 0\nend",
         false,
         {"repeat@1 3 {", "repeat@2 2 {", "send@3 A []", "}", "wait@5 0", "}"}},
        {"escapes decoded in send and expect, not in match",
         "send ECHO a\\tb\\x41\nexpect a<HT>bA\nsend X\\\\\nmatch ^\\d\\\\$",
         true,
         {"send@1 ECHO a\tbA [a<HT>bA]", "send@3 X\\ [/^\\d\\\\$/]"}},
        {"without escapes a backslash is sent as written",
         "send A\\x41",
         false,
         {"send@1 A\\x41 []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScriptStep> steps;
        std::string error;
        // An ASSERT, because the steps of a text that did not parse would only add a second,
        // misleading difference.
        ASSERT_TRUE(ParseSendScript(c.text, c.escapes, steps, error)) << error;
        std::vector<std::string> described;
        Describe(steps, described);
        EXPECT_EQ(described, c.steps);
    }
    // The empty expectation of the second case expects an empty reply.
    std::vector<ScriptStep> steps;
    // The description cannot tell the two apart: no expectation and an exact empty text both print
    // as "[]". The kind has to be read directly.
    std::string error;
    ASSERT_TRUE(ParseSendScript("send RAW 0D\nexpect ", false, steps, error));
    EXPECT_EQ(steps[0].expectation.kind, Expectation::Kind::Exact);
}

TEST(ParseSendScript, FaultsNameTheirLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"send A\nsned B", "line 2: unknown step \"sned\""},
        {"expect A", "line 1: an expectation needs a send"},
        {"send A\nwait 5\nexpect A", "line 3: an expectation needs a send"},
        {"send A\nexpect A\nmatch A", "line 3: the send of line 1 has an expectation already"},
        {"send A\nmatch (", "line 2: bad regular expression \"(\""},
        // A count too big, a back-reference to no group.
        {"send A\nmatch ^(a)\\9", "line 2: bad regular expression"},
        {"send A\nmatch a{1,22222222222222222222}", "line 2: bad regular expression"},
        {"send A\nstatus fine", "line 2: unknown status \"fine\""},
        {"send A\nstatus expect-failed", "line 2: unknown status"},
        {"send A\nstatus", "line 2: status needs a value"},
        {"wait -1", "line 1: wait needs milliseconds"},
        {"wait 3600001", "line 1: wait needs milliseconds"},
        {"wait 1s", "line 1: wait needs milliseconds"},
        {"repeat 0\nend", "line 1: repeat needs a count"},
        {"repeat 2\nsend A", "line 1: repeat without end"},
        {"repeat 2\nrepeat 3\nend", "line 1: repeat without end"},
        {"send A\nend", "line 2: end without repeat"},
        {"repeat 2\nend now", "line 2: end takes nothing"},
        {[] {
             std::string deep;
             for (int i = 0; i < 17; ++i) {
                 deep += "repeat 2\n";
             }
             return deep;
         }(),
         "line 17: repeat blocks nest more than 16 deep"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        // Starts with one step in the vector, so the check for an empty one below shows that a
        // failed parse clears what the caller passed in.
        std::vector<ScriptStep> steps{ScriptStep{}};
        std::string error;
        EXPECT_FALSE(ParseSendScript(text, false, steps, error));
        // rfind from position 0 tests for a prefix: the listed reason must open the message, and
        // more detail may follow it.
        EXPECT_EQ(error.rfind(reason, 0), 0u) << error;
        EXPECT_TRUE(steps.empty());
    }
    std::vector<ScriptStep> steps;
    std::string error;
    // With escapes on, a bad escape in a send is a script fault and gets its line like the others.
    EXPECT_FALSE(ParseSendScript("send A\nsend B\\q", true, steps, error));
    EXPECT_EQ(error.rfind("line 2: unknown escape \\q", 0), 0u) << error;
    // A long number that is text, not a reference or a count, still matches.
    ASSERT_TRUE(ParseSendScript("send A\nmatch ^SN 12345678901234567890$", false, steps, error))
        << error;
    EXPECT_TRUE(MeetsExpectation(steps.at(0).expectation, StatusOk, "SN 12345678901234567890"));
}

// Escapes are spelled with doubled backslashes here, so the decoder sees a backslash and a letter,
// not the control character.
TEST(DecodeEscapes, EveryEscapeAndItsFaults) {
    // \x takes exactly two hex digits: \x410 is the byte 0x41, "A", followed by a plain "0". The
    // expected bytes with a leading NUL need their length of 4 given, since a C string would end
    // at once.
    const std::vector<std::pair<std::string, std::string>> decoded = {
        {"plain", "plain"},
        {"a\\r\\n\\t\\\\b", "a\r\n\t\\b"},
        {"\\x00\\x7f\\xFF\\xe9", std::string("\x00\x7f\xff\xe9", 4)},
        {"\\x410", "A0"},
    };
    for (const auto& [text, bytes] : decoded) {
        std::string out;
        std::string error;
        EXPECT_TRUE(DecodeEscapes(text, out, error)) << text;
        EXPECT_EQ(out, bytes) << text;
    }
    // In turn: a backslash at the end, one hex digit instead of two, a character that is no hex
    // digit, an unknown letter, and \0, which is no short form for \x00.
    for (const std::string text : {"a\\", "\\x4", "\\xg0", "\\q", "\\0"}) {
        std::string out;
        std::string error;
        EXPECT_FALSE(DecodeEscapes(text, out, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// A table of expectation, exchange status and reply. Without an expectation a send is met by
// StatusOk alone; exact and regex need StatusOk as well as the right text, so "OK" that came with
// an overflow does not pass. A status expectation turns this round: StatusTimeout meets it and a
// good reply does not.
TEST(MeetsExpectation, EveryKindAgainstEveryOutcome) {
    Expectation none;
    Expectation exact;
    exact.kind = Expectation::Kind::Exact;
    exact.text = "OK";
    Expectation regex;
    std::string error;
    // The anchors hold for the whole reply, not for each of its lines: "first", a line feed and
    // "VEXAL 1" does not match, although its second line alone would.
    ASSERT_TRUE(MakeRegexExpectation("^V.*\\d$", regex, error));
    // The back-reference must repeat what the group caught: "OK OK" matches, "OK NO" does not.
    Expectation repeatedWord;
    ASSERT_TRUE(MakeRegexExpectation("^(\\w+) \\1$", repeatedWord, error)) << error;
    Expectation status;
    status.kind = Expectation::Kind::Status;
    status.status = StatusTimeout;
    struct Case {
        // A reference, so the expectations above must stay alive as long as the table.
        const Expectation& expectation;
        int status;
        std::string reply;
        bool met;
    };
    const std::vector<Case> cases = {
        {none, StatusOk, "", true},
        {none, StatusTimeout, "", false},
        {exact, StatusOk, "OK", true},
        {exact, StatusOk, "OK ", false},
        {exact, StatusOverflow, "OK", false},
        {regex, StatusOk, "VEXAL 1", true},
        {regex, StatusOk, "first\nVEXAL 1", false},
        {regex, StatusNoData, "VEXAL 1", false},
        {repeatedWord, StatusOk, "OK OK", true},
        {repeatedWord, StatusOk, "OK NO", false},
        {status, StatusTimeout, "", true},
        {status, StatusOk, "OK", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeetsExpectation(c.expectation, c.status, c.reply), c.met)
            << DescribeExpectation(c.expectation) << " / " << c.status << " / " << c.reply;
    }
    Expectation bad;
    // The message must quote the faulty expression, so that the user can find it.
    EXPECT_FALSE(MakeRegexExpectation("[a", bad, error));
    EXPECT_NE(error.find("[a"), std::string::npos);
    // Valid syntax, refused for its length of 4097 characters; the nested expression of 2001
    // characters further down is accepted.
    EXPECT_FALSE(MakeRegexExpectation(std::string(4097, 'a'), bad, error));

    // A repeated group over the longest rendered reply (8191 bytes of six characters each) and
    // a deep expression still get an answer.
    Expectation repeated;
    ASSERT_TRUE(MakeRegexExpectation("^(<0x..>|a)*$", repeated, error)) << error;
    std::string longest;
    // 8191 times six characters is 49146, and the group has to repeat once for each "<0xff>". A
    // matcher that goes one call deeper per repetition could run out of stack here.
    for (int i = 0; i < 8191; ++i) {
        longest += "<0xff>";
    }
    EXPECT_TRUE(MeetsExpectation(repeated, StatusOk, longest));
    Expectation deep;
    ASSERT_TRUE(
        MakeRegexExpectation(std::string(1000, '(') + "a" + std::string(1000, ')'), deep, error))
        << error;
    // The expression has no anchors, so it may match anywhere in the reply; the leading "x" does
    // no harm.
    EXPECT_TRUE(MeetsExpectation(deep, StatusOk, "xa"));
    // A deeper nest is refused with its reason, before anything runs.
    EXPECT_FALSE(
        MakeRegexExpectation(std::string(1001, '(') + "a" + std::string(1001, ')'), deep, error));
    EXPECT_NE(error.find("too deeply nested"), std::string::npos) << error;
}

// Feeds 103 exchanges: 100 good ones, a time-out, a reply not as expected and an overflow. Only
// the 101 with StatusOk have a round trip that counts.
TEST(SendStatistics, ExactPercentilesCountsAndHistogram) {
    std::vector<int64_t> values;
    // Added from the largest down, so the percentiles come out right only if the values are put in
    // order first.
    for (int64_t v = 100; v >= 1; --v) {
        values.push_back(v * 10); // 10 ... 1000 us
    }
    RunStatistics statistics;
    for (const int64_t v : values) {
        ExchangeResult result;
        result.roundTripUs = v;
        AddToStatistics(statistics, result);
    }
    ExchangeResult timeout;
    timeout.status = StatusTimeout;
    AddToStatistics(statistics, timeout);
    ExchangeResult notAsExpected;
    // The status stays ok, so this one counts among the ok exchanges and the round trips as well
    // as among the replies not as expected. Its 10 us is a second smallest value beside the 10 of
    // the loop.
    notAsExpected.passed = false;
    notAsExpected.roundTripUs = 10;
    AddToStatistics(statistics, notAsExpected);
    ExchangeResult overflow;
    overflow.status = StatusOverflow;
    AddToStatistics(statistics, overflow);

    const std::string text = StatisticsText(statistics);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "exchanges: 103, ok: 101, time-outs: 1, errors: 1, replies not as expected: 1");
    // In order the values are 10, 10, 20 and so on up to 1000 us. The median is the 51st of 101,
    // 500 us. For p95, 0.95 times 101 is 95.95, so the 96th value, 950 us, is taken; p99 takes the
    // 100th, 990 us. These are measured values, not interpolated ones.
    EXPECT_NE(text.find("round trip (ms, 101 replies): min 0.010  median 0.500  p95 0.950  "
                        "p99 0.990  max 1.000\n"),
              std::string::npos)
        << text;
    // Ten bars; the counts add up to the replies.
    int bars = 0;
    int counted = 0;
    // Each bar line holds one " | " and ends with its count. The last space before the line end
    // marks where that number starts, and stoi stops reading at the line feed.
    for (size_t at = text.find(" | "); at != std::string::npos; at = text.find(" | ", at + 1)) {
        ++bars;
        const size_t end = text.find('\n', at);
        counted += std::stoi(text.substr(text.rfind(' ', end) + 1, end));
    }
    EXPECT_EQ(bars, 10);
    EXPECT_EQ(counted, 101);
    // Without a single reply there is no minimum or percentile to take, so the text has to say so
    // instead.
    EXPECT_NE(StatisticsText(RunStatistics{}).find("round trip: no replies"), std::string::npos);
}

// Renders the same two results as TAP and as JUnit, then varies the failed one to reach the other
// wordings of the failure message.
TEST(SendReports, TapAndJunitNameTheFailedCase) {
    ExchangeResult passed;
    passed.number = 1;
    passed.line = 2;
    passed.command = "ID?";
    passed.reply = "VEXAL DEVSIM 1.0";
    passed.seconds = 0.25;
    ExchangeResult failed;
    failed.number = 2;
    failed.line = 4;
    failed.command = "ECHO <a> & #1";
    failed.reply = "<a> & #1\nsecond";
    failed.expected = "/^b/";
    failed.passed = false;
    failed.seconds = 0.5;
    EXPECT_EQ(TapResultLines(passed), "ok 1 - line 2: ID?\n");
    // In a TAP result line a "#" starts a directive, so the one in the command becomes "_". The
    // diagnostic lines keep it, and a further line of the reply gets its own "#" and an indent, so
    // that it cannot be taken for a result.
    EXPECT_EQ(TapResultLines(failed), "not ok 2 - line 4: ECHO <a> & _1\n"
                                      "# expected: /^b/\n"
                                      "# status: ok\n"
                                      "# reply: <a> & #1\n"
                                      "#   second\n");
    EXPECT_EQ(TapPlanLine(2), "1..2\n");

    const std::string xml = JunitDocument({passed, failed}, "check.vxs", "2026-12-18T23:40:01");
    // The suite's time is the sum of its cases, 0.25 + 0.5. An unmet expectation counts as a
    // failure, not as an error.
    EXPECT_NE(xml.find("<testsuite name=\"check.vxs\" tests=\"2\" failures=\"1\" errors=\"0\" "
                       "time=\"0.750\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"check.vxs\" name=\"1 line 2: ID?\" "
                       "time=\"0.250\">\n      <system-out>VEXAL DEVSIM 1.0</system-out>"),
              std::string::npos)
        << xml;
    // The line feed in the reply becomes a space in the message attribute.
    EXPECT_NE(xml.find("name=\"2 line 4: ECHO &lt;a&gt; &amp; #1\" time=\"0.500\">\n"
                       "      <failure message=\"expected /^b/, got &quot;&lt;a&gt; &amp; #1 "
                       "second&quot;\""),
              std::string::npos)
        << xml;
    // A failed exchange names its status; a long reply is cut in the message, whole in the
    // element; a time keeps three decimals.
    ExchangeResult overflow = failed;
    overflow.status = StatusOverflow;
    // Without an expected text the message falls back to "expected status ok".
    overflow.expected.clear();
    // 300 characters, cut to 200 in the message: all 150 of "a", then 50 of "b" and three dots.
    // The change of letter shows where the cut falls.
    overflow.reply = std::string(150, 'a') + std::string(150, 'b');
    overflow.seconds = 1.23456789;
    const std::string cut = JunitDocument({overflow}, "s", "t");
    EXPECT_NE(cut.find("time=\"1.235\">\n      <failure message=\"expected status ok, got status "
                       "overflow, &quot;" +
                       std::string(150, 'a') + std::string(50, 'b') + "...&quot;\""),
              std::string::npos)
        << cut;
    EXPECT_NE(cut.find(std::string(150, 'b') + "</failure>"), std::string::npos);
    overflow.status = StatusTimeout;
    // With no reply to quote, the message ends right after the status.
    overflow.reply.clear();
    EXPECT_NE(JunitDocument({overflow}, "s", "t")
                  .find("<failure message=\"expected status ok, got status timeout\""),
              std::string::npos);
    // XML 1.0 does not allow the byte 0x01 even as a reference, so it becomes "?". The tab stays,
    // and 0xE9 is read as Latin-1 and written as its two UTF-8 bytes.
    EXPECT_EQ(XmlText("a\x01\t\"\xe9"), "a?\t&quot;\xc3\xa9");
}

} // namespace

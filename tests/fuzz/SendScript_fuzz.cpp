// vexal-send's script parser and its escapes on any text. The first byte chooses whether
// escapes are decoded; the rest is the script. Properties: a script that fails names its line
// and leaves no steps; one that parses has every step on a line of the script, waits and counts
// within their ranges, repeats no deeper than allowed and a compiled expression for every
// match, which answers a search of any text; without escapes a send keeps the command as
// written; any text escaped by the rules decodes back to itself.
#include "FuzzSupport.h"

#include "send/SendScript.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLargestScript = 8 * 1024;

void CheckSteps(const std::vector<ScriptStep>& steps, int lines, std::string_view script,
                bool escapes, int depth) {
    FUZZ_CHECK(depth <= 16);
    for (const ScriptStep& step : steps) {
        FUZZ_CHECK(step.line >= 1 && step.line <= lines);
        switch (step.kind) {
        case ScriptStep::Kind::Send:
            FUZZ_CHECK(step.body.empty());
            if (step.expectation.kind == Expectation::Kind::Regex) {
                FUZZ_CHECK(step.expectation.pattern != nullptr);
                // a compiled expression answers a search of any reply, the script itself too
                MeetsExpectation(step.expectation, 0, std::string(script));
            }
            if (!escapes) {
                FUZZ_CHECK(script.find(step.command) != std::string_view::npos);
            }
            break;
        case ScriptStep::Kind::Wait:
            FUZZ_CHECK(step.number >= 0 && step.number <= 3600000);
            break;
        case ScriptStep::Kind::Repeat:
            FUZZ_CHECK(step.number >= 1 && step.number <= 1000000);
            CheckSteps(step.body, lines, script, escapes, depth + 1);
            break;
        }
    }
}

// The rules' own encoding: a backslash doubled, CR, LF and tab by letter, every other byte
// outside printable ASCII as \xNN.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b > 0x7E) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kLargestScript) {
        return -1;
    }
    const bool escapes = (data[0] & 1) != 0;
    const std::string script(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<ScriptStep> steps;
    std::string error;
    if (ParseSendScript(script, escapes, steps, error)) {
        FUZZ_CHECK(error.empty());
        const int lines = 1 + static_cast<int>(std::count(script.begin(), script.end(), '\n'));
        CheckSteps(steps, lines, script, escapes, 0);
    } else {
        FUZZ_CHECK(steps.empty());
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
    }

    std::string decoded;
    std::string decodeError;
    FUZZ_CHECK(DecodeEscapes(Escaped(script), decoded, decodeError));
    FUZZ_CHECK(decoded == script);
    if (!DecodeEscapes(script, decoded, decodeError)) {
        FUZZ_CHECK(!decodeError.empty());
    }
    return 0;
}

// vexal-send's scripts and escapes. Properties: a script that parses has steps whose lines lie
// within the text, counts and times within their ranges and at most one expectation per send;
// one that fails names a line of the text and leaves no steps; any bytes written as \xNN
// escapes decode to themselves.
#include "FuzzSupport.h"

#include "send/SendScript.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void CheckSteps(const std::vector<ScriptStep>& steps, int lines) {
    for (const ScriptStep& step : steps) {
        FUZZ_CHECK(step.line >= 1 && step.line <= lines);
        switch (step.kind) {
        case ScriptStep::Kind::Send:
            FUZZ_CHECK(step.expectation.kind == Expectation::Kind::None ||
                       step.expectation.line > step.line);
            break;
        case ScriptStep::Kind::Wait:
            FUZZ_CHECK(step.number >= 0 && step.number <= 3600000);
            break;
        case ScriptStep::Kind::Repeat:
            FUZZ_CHECK(step.number >= 1 && step.number <= 1000000);
            CheckSteps(step.body, lines);
            break;
        }
    }
}

void CheckScript(const std::string& input, bool escapes) {
    const int lines = static_cast<int>(std::count(input.begin(), input.end(), '\n')) + 1;
    std::vector<ScriptStep> steps;
    std::string error;
    if (!ParseSendScript(input, escapes, steps, error)) {
        FUZZ_CHECK(steps.empty());
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        const int line = std::stoi(error.substr(5));
        FUZZ_CHECK(line >= 1 && line <= lines);
        return;
    }
    FUZZ_CHECK(error.empty());
    CheckSteps(steps, lines);
}

void CheckEscapes(const std::string& input) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        escaped += "\\x";
        escaped.push_back(digits[byte >> 4]);
        escaped.push_back(digits[byte & 0x0F]);
    }
    std::string decoded;
    std::string error;
    FUZZ_CHECK(DecodeEscapes(escaped, decoded, error));
    FUZZ_CHECK(decoded == input);
    if (!DecodeEscapes(input, decoded, error)) {
        FUZZ_CHECK(!error.empty());
    } else {
        FUZZ_CHECK(decoded.size() <= input.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Scripts longer than this only repeat what shorter ones already reach.
    const std::string input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 8192));
    CheckScript(input, false);
    CheckScript(input, true);
    CheckEscapes(input);
    return 0;
}

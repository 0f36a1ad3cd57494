// The reply patterns on any expression and any reply. The input is the expression, a NUL byte,
// then the reply. Properties: a compile that fails says why and where, and leaves nothing that
// matches; a compiled pattern answers every search (a match, none, or a limit hit), its named
// groups come back in the pattern's order; the reply written byte by byte as \xHH between ^
// and $ matches the reply itself, and an empty expression matches anything.
#include "FuzzSupport.h"

#include "terminal/ReplyPattern.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kLargestInput = 16 * 1024;

std::string EveryByteEscaped(std::string_view text) {
    std::string out = "^";
    for (const char c : text) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += hex;
    }
    return out + "$";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLargestInput) {
        return -1;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view expression = input.substr(0, nul);
    const std::string_view reply =
        nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

    ReplyPattern pattern;
    std::string error;
    if (pattern.Compile(expression, error)) {
        const ReplyPattern::Result result = pattern.Search(reply);
        std::vector<std::pair<std::string, std::string>> groups;
        FUZZ_CHECK(pattern.SearchGroups(reply, groups) == result);
        if (result == ReplyPattern::Result::Match) {
            const std::vector<std::string> names = pattern.GroupNames();
            FUZZ_CHECK(groups.size() == names.size());
            for (std::size_t i = 0; i < groups.size(); ++i) {
                FUZZ_CHECK(groups[i].first == names[i]);
                FUZZ_CHECK(groups[i].second.size() <= reply.size());
            }
        } else {
            FUZZ_CHECK(groups.empty());
        }
    } else {
        FUZZ_CHECK(error.find(" at offset ") != std::string::npos);
        FUZZ_CHECK(error.find('\n') == std::string::npos);
        FUZZ_CHECK(pattern.Search(reply) == ReplyPattern::Result::NoMatch);
    }

    ReplyPattern literal;
    FUZZ_CHECK(literal.Compile(EveryByteEscaped(reply), error));
    FUZZ_CHECK(literal.Search(reply) == ReplyPattern::Result::Match);
    ReplyPattern empty;
    FUZZ_CHECK(empty.Compile("", error));
    FUZZ_CHECK(empty.Search(reply) == ReplyPattern::Result::Match);
    return 0;
}

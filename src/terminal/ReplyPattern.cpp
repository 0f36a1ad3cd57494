#include "terminal/ReplyPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>

namespace {

// The ECMAScript reading of what users write (see the header). NEVER_UTF keeps a subject bytes:
// a reply is whatever the device sent, valid UTF-8 or not.
constexpr uint32_t kCompileOptions = PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX |
                                     PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                     PCRE2_NEVER_UTF;
constexpr uint32_t kCompileExtraOptions = PCRE2_EXTRA_ALT_BSUX;
// An expression of a script line or a filter field is short; a nest of groups is bounded so the
// compiler's recursion stays within any thread's stack (PCRE2 itself compiles no deeper nest of
// capturing groups than about 1100).
constexpr PCRE2_SIZE kMaxExpressionLength = 65536;
constexpr uint32_t kMaxParensNesting = 1000;
// Bounds of one search, whatever the expression: about 20 ms of backtracking on this machine's
// class of core, a backtracking depth that covers a repeated group over the longest rendered
// reply (8191 bytes, six characters each), and 64 MiB of backtracking frames.
constexpr uint32_t kMatchLimit = 2000000;
constexpr uint32_t kDepthLimit = 250000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The compiled (JIT) matcher keeps its backtracking on a stack of its own, one per thread that
// searches; only the pages used are ever touched.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

struct JitStackFree {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

pcre2_jit_stack* ThreadJitStack(void*) {
    thread_local std::unique_ptr<pcre2_jit_stack, JitStackFree> stack(
        pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    return stack.get(); // null: the JIT's small default stack on the machine stack
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string ErrorText(int code) {
    std::array<PCRE2_UCHAR, 256> text{};
    if (pcre2_get_error_message(code, text.data(), text.size()) < 0) {
        return "error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(text.data());
}

} // namespace

struct ReplyPattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* matchContext = nullptr;
    // The named groups by number, in the pattern's order.
    std::vector<std::pair<uint32_t, std::string>> names;

    ~Compiled() {
        pcre2_match_context_free(matchContext);
        pcre2_code_free(code);
    }

    ReplyPattern::Result Match(std::string_view subject, pcre2_match_data* data) const {
        // PCRE2 takes no null pointer as an empty subject
        const char* bytes = subject.data() != nullptr ? subject.data() : "";
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(), 0, 0,
                                   data, matchContext);
        if (rc >= 0) {
            return Result::Match;
        }
        // Every other failure (a limit, memory, the JIT's stack) leaves the question unanswered.
        return rc == PCRE2_ERROR_NOMATCH ? Result::NoMatch : Result::LimitHit;
    }
};

ReplyPattern::ReplyPattern() = default;
ReplyPattern::~ReplyPattern() = default;
ReplyPattern::ReplyPattern(ReplyPattern&&) noexcept = default;
ReplyPattern& ReplyPattern::operator=(ReplyPattern&&) noexcept = default;

bool ReplyPattern::Compile(std::string_view expression, std::string& error) {
    compiled_.reset();
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context == nullptr) {
        error = "out of memory";
        return false;
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_max_pattern_length(context, kMaxExpressionLength);
    pcre2_set_parens_nest_limit(context, kMaxParensNesting);
    pcre2_set_compile_extra_options(context, kCompileExtraOptions);
    int code = 0;
    PCRE2_SIZE offset = 0;
    const char* bytes = expression.data() != nullptr ? expression.data() : "";
    pcre2_code* compiledCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes), expression.size(),
                                             kCompileOptions, &code, &offset, context);
    pcre2_compile_context_free(context);
    if (compiledCode == nullptr) {
        error = ErrorText(code) + " at offset " + std::to_string(offset);
        return false;
    }
    auto compiled = std::make_unique<Compiled>();
    compiled->code = compiledCode;
    // Without the JIT (a machine it does not support, no executable memory) the interpreter
    // searches, under the same limits.
    pcre2_jit_compile(compiledCode, PCRE2_JIT_COMPLETE);
    compiled->matchContext = pcre2_match_context_create(nullptr);
    if (compiled->matchContext == nullptr) {
        error = "out of memory";
        return false;
    }
    pcre2_set_match_limit(compiled->matchContext, kMatchLimit);
    pcre2_set_depth_limit(compiled->matchContext, kDepthLimit);
    pcre2_set_heap_limit(compiled->matchContext, kHeapLimitKiB);
    pcre2_jit_stack_assign(compiled->matchContext, ThreadJitStack, nullptr);

    uint32_t count = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(compiledCode, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(compiledCode, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(compiledCode, PCRE2_INFO_NAMETABLE, &table);
    // Each entry: the group's number in two bytes, high first, then its name ending in NUL.
    for (uint32_t i = 0; i < count; ++i) {
        const PCRE2_SPTR entry = table + static_cast<size_t>(i) * entrySize;
        const uint32_t number = (uint32_t{entry[0]} << 8) | entry[1];
        compiled->names.emplace_back(number, reinterpret_cast<const char*>(entry + 2));
    }
    std::sort(compiled->names.begin(), compiled->names.end());
    compiled_ = std::move(compiled);
    return true;
}

ReplyPattern::Result ReplyPattern::Search(std::string_view subject) const {
    if (compiled_ == nullptr) {
        return Result::NoMatch;
    }
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create(1, nullptr));
    if (data == nullptr) {
        return Result::LimitHit;
    }
    return compiled_->Match(subject, data.get());
}

ReplyPattern::Result
ReplyPattern::SearchGroups(std::string_view subject,
                           std::vector<std::pair<std::string, std::string>>& groups) const {
    groups.clear();
    if (compiled_ == nullptr) {
        return Result::NoMatch;
    }
    const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
    if (data == nullptr) {
        return Result::LimitHit;
    }
    const Result result = compiled_->Match(subject, data.get());
    if (result != Result::Match) {
        return result;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    for (const auto& [number, name] : compiled_->names) {
        std::string text;
        if (number < pairs && ovector[2 * number] != PCRE2_UNSET) {
            text =
                subject.substr(ovector[2 * number], ovector[2 * number + 1] - ovector[2 * number]);
        }
        groups.emplace_back(name, std::move(text));
    }
    return result;
}

std::vector<std::string> ReplyPattern::GroupNames() const {
    std::vector<std::string> names;
    if (compiled_ != nullptr) {
        for (const auto& entry : compiled_->names) {
            names.push_back(entry.second);
        }
    }
    return names;
}

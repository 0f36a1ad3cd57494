// The regular expressions users write to check a reply (vexal-send's --expect and match,
// vexal-monitor's filters and value fields): ECMAScript-style syntax, run by PCRE2 with match,
// depth and heap limits, so no expression and no reply can take unbounded time, stack or memory.
//
// The ECMAScript reading: "$" only at the very end (no final line feed before it), "." matches
// no CR or LF, \uHHHH and \xHH as JavaScript writes them, a back-reference to a group that did
// not take part matches the empty text, "[^]" any byte. Subjects and expressions are bytes as
// given (UTF-8 or Latin-1): a character class or "." works on bytes, not on UTF-8 sequences.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ReplyPattern {
public:
    ReplyPattern();
    ~ReplyPattern();
    ReplyPattern(ReplyPattern&&) noexcept;
    ReplyPattern& operator=(ReplyPattern&&) noexcept;
    ReplyPattern(const ReplyPattern&) = delete;
    ReplyPattern& operator=(const ReplyPattern&) = delete;

    // Compiles an ECMAScript-style expression as users write it (UTF-8 or Latin-1 bytes as
    // given); false with a one-line message naming the offset for a malformed one. A failed
    // compile leaves no pattern: Search then finds nothing.
    bool Compile(std::string_view expression, std::string& error);
    enum class Result { Match, NoMatch, LimitHit };
    // Searches anywhere in the subject, not only from its start. LimitHit: the expression took
    // more steps, depth or memory on this subject than a reply check may; no answer was found.
    Result Search(std::string_view subject) const;
    // The same, and the named groups' texts of the first match, in the pattern's order (a group
    // that did not take part gives an empty text); groups is empty unless Match.
    Result SearchGroups(std::string_view subject,
                        std::vector<std::pair<std::string, std::string>>& groups) const;
    // The pattern's named groups in order.
    std::vector<std::string> GroupNames() const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

/*
 * Turns reply text into numbers, one per plot series. SetExpression chooses the mode: with an
 * expression, Extract converts the text of each named group through NumberOfText; without one,
 * NumbersOf scans the whole reply. Both rely on NumberAt to measure and convert a number at a
 * given position.
 */
#include "monitor/core/ValueExtractor.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number that starts at text[at]; its length, 0 when none starts there.
std::size_t NumberAt(std::string_view text, std::size_t at, double& value) {
    std::size_t i = at;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    const std::size_t digits = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    bool any = i > digits;
    // The point counts only with a digit after it, so "5." is the number 5 with length 1.
    if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        i += 2;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        any = true;
    }
    if (!any) {
        return 0;
    }
    // An exponent without digits is left out: "3e" and "3e+" both give 3 with length 1.
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+')) {
            ++e;
        }
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e])) {
                ++e;
            }
            i = e;
        }
    }
    // from_chars takes no leading '+'.
    const std::size_t from = text[at] == '+' ? at + 1 : at;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + i, value);
    if (error != std::errc()) {
        // An out-of-range number such as "1e999" becomes NaN, but its length is still returned, so
        // the caller steps past it.
        value = std::numeric_limits<double>::quiet_NaN();
    }
    (void)end;
    return i - at;
}

// Skips leading spaces and ignores what follows the number: " 12 V" gives 12, and "V 12" gives
// NaN.
double NumberOfText(std::string_view text) {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::size_t length = NumberAt(text, at, value);
    return length == 0 ? std::numeric_limits<double>::quiet_NaN() : value;
}

} // namespace

std::vector<double> NumbersOf(std::string_view text) {
    std::vector<double> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        // A sign belongs to the number only at the start or after a separator, so a date
        // "2026-12-18" gives 2026, 12 and 18, not two negative numbers.
        const bool signStart =
            (text[at] == '-' || text[at] == '+') &&
            (at == 0 || text[at - 1] == ' ' || text[at - 1] == '=' || text[at - 1] == ',' ||
             text[at - 1] == ':' || text[at - 1] == '(' || text[at - 1] == '\t');
        // A point right after a digit starts no number, so "1.2.3" gives 1.2 and 3 rather than 1.2
        // and 0.3.
        const bool start =
            IsDigit(text[at]) || (text[at] == '.' && at + 1 < text.size() &&
                                  IsDigit(text[at + 1]) && (at == 0 || !IsDigit(text[at - 1])));
        if (signStart || start) {
            double value = 0;
            const std::size_t length = NumberAt(text, at, value);
            // A sign with no number behind it has length 0 and is passed over like any other
            // character.
            if (length > 0) {
                numbers.push_back(value);
                at += length;
                continue;
            }
        }
        ++at;
    }
    return numbers;
}

bool ValueExtractor::SetExpression(std::string_view expression, std::string& error) {
    if (expression.empty()) {
        expression_.clear();
        pattern_ = ReplyPattern();
        names_.clear();
        return true;
    }
    // Compiled into a local pattern, so both error returns leave the members untouched.
    ReplyPattern pattern;
    if (!pattern.Compile(expression, error)) {
        return false;
    }
    std::vector<std::string> names = pattern.GroupNames();
    if (names.empty()) {
        error = "the expression has no named group, such as (?<temp>-?\\d+(\\.\\d+)?)";
        return false;
    }
    expression_ = expression;
    pattern_ = std::move(pattern);
    names_ = std::move(names);
    return true;
}

std::vector<double> ValueExtractor::Extract(std::string_view reply) {
    if (everyNumber()) {
        std::vector<double> numbers = NumbersOf(reply);
        // Names only grow here: after replies with three and then two numbers, names() still has
        // three while the second result has two values.
        while (names_.size() < numbers.size()) {
            names_.push_back(std::to_string(names_.size() + 1));
        }
        return numbers;
    }
    // Starts as all NaN, so a reply that does not match still gives one value per name.
    std::vector<double> values(names_.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<std::pair<std::string, std::string>> groups;
    if (pattern_.SearchGroups(reply, groups) == ReplyPattern::Result::Match) {
        // Groups are paired with names by position, not by looking up the name.
        for (std::size_t i = 0; i < groups.size() && i < values.size(); ++i) {
            values[i] = NumberOfText(groups[i].second);
        }
    }
    return values;
}

// The values a reply carries, each a series of the plot: the named groups of a regular
// expression (`T=(?<temp>-?\d+(\.\d+)?)`), or with no expression every number of the reply in
// order ("1", "2", ...).
#pragma once

#include "terminal/ReplyPattern.h"

#include <string>
#include <string_view>
#include <vector>

class ValueExtractor {
public:
    // An empty expression takes every number. False with a one-line message for a malformed
    // expression or one without a named group; the extractor then keeps what it had.
    bool SetExpression(std::string_view expression, std::string& error);
    const std::string& expression() const { return expression_; }
    bool everyNumber() const { return expression_.empty(); }
    // The names of the series: the groups' names, or "1".."n" for the most numbers seen.
    const std::vector<std::string>& names() const { return names_; }
    // The values of the reply by series (NaN where a group did not match a number); names()
    // grows when a reply has more numbers than any before.
    std::vector<double> Extract(std::string_view reply);

private:
    std::string expression_;
    ReplyPattern pattern_;
    std::vector<std::string> names_;
};

// Every decimal number of the text in order: an optional sign, digits with an optional
// fraction and exponent ("-12", "3.297", "1e-3", ".5").
std::vector<double> NumbersOf(std::string_view text);

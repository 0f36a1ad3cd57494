// Character counting for UTF-8 texts read from settings files.
#pragma once

#include <cstddef>
#include <string_view>

// Number of characters of a UTF-8 text: each well-formed sequence counts as one character and
// each byte that is not part of one (a hand-edited or damaged file) counts as one of its own.
std::size_t CountTextCharacters(std::string_view text);

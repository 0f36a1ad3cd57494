/*
 * Tallies one per decoder callback; the settings store checks its smallest and largest text sizes
 * against this count.
 */
#include "settings/TextCharacters.h"

#include "settings/Utf8Decoder.h"

std::size_t CountTextCharacters(std::string_view text) {
    std::size_t count = 0;
    ForEachUtf8Character(text, Utf8Policy::WellFormed,
                         [&](std::size_t, const Utf8Character&) { ++count; });
    return count;
}

// The one UTF-8 decoder. Each reader of UTF-8 text names the policy it applies to bytes that do
// not form a well-formed sequence (a hand-edited file, a device name in another encoding).
#pragma once

#include <cstddef>
#include <string_view>

enum class Utf8Policy {
    // Only well-formed sequences decode (no overlong form, surrogate, code point beyond U+10FFFF
    // or cut-short sequence); every other byte is a malformed character of its own, one byte
    // long, whose code is the byte's value.
    WellFormed,
    // The lead byte's bit pattern alone gives the length (C0-DF two, E0-EF three, F0-FF four
    // bytes) and only the continuation bytes are checked; overlong forms and surrogates decode
    // as written. Any other byte is a malformed character of one byte whose code is its value.
    LeadPattern,
    // Every byte that is not a continuation byte (10xxxxxx) starts a character that takes all
    // continuation bytes after it; nothing is decoded (code 0). A run of continuation bytes at
    // the very start belongs to no character and comes as one malformed piece.
    LeadBytes,
};

struct Utf8Character {
    std::size_t length = 0; // bytes taken; at least 1 for a text that is not empty
    char32_t code = 0;
    bool wellFormed = false;
};

// The character at the start of text (not empty) under the policy.
Utf8Character DecodeUtf8Character(std::string_view text, Utf8Policy policy);

// Calls visit(offset, character) for each character of text in order.
template <typename Visit>
void ForEachUtf8Character(std::string_view text, Utf8Policy policy, Visit&& visit) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const Utf8Character character = DecodeUtf8Character(text.substr(offset), policy);
        visit(offset, character);
        offset += character.length;
    }
}

/*
 * Decodes the character at the start of a UTF-8 text in one of three ways, chosen by the policy.
 * DecodeUtf8Character hands the text to one function per policy; these share the byte tests, and
 * Assemble joins the payload bits for the two that produce code points. A rejected sequence gives
 * up just its first byte, so decoding resumes at the byte after it. The text must not be empty,
 * since byte 0 is read unchecked.
 */
#include "settings/Utf8Decoder.h"

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and fail
// the range tests.
unsigned char ByteAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

Utf8Character OneByte(std::string_view text, bool wellFormed) {
    return {1, ByteAt(text, 0), wellFormed};
}

// The code point of the length bytes at the start of text, from the lead's payload bits.
char32_t Assemble(std::string_view text, std::size_t length, char32_t leadBits) {
    char32_t code = leadBits;
    for (std::size_t i = 1; i < length; ++i) {
        // Six bits join per byte: E2 82 AC starts with 0x2, becomes 0x82, then 0x20AC.
        code = (code << 6) | (ByteAt(text, i) & 0x3Fu);
    }
    return code;
}

Utf8Character DecodeWellFormed(std::string_view text) {
    const unsigned char lead = ByteAt(text, 0);
    if (lead < 0x80) {
        return OneByte(text, true);
    }
    std::size_t length = 0;
    char32_t bits = 0;
    unsigned char low = 0x80; // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        bits = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        bits = lead & 0x0Fu;
        // The narrowed second byte keeps out overlong forms (after E0, F0), surrogates (after ED)
        // and codes beyond U+10FFFF (after F4).
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        bits = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return OneByte(text, false);
    }
    // The size test comes first, as it makes reading byte 1 valid.
    if (text.size() < length || ByteAt(text, 1) < low || ByteAt(text, 1) > high) {
        return OneByte(text, false);
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(ByteAt(text, i))) {
            return OneByte(text, false);
        }
    }
    return {length, Assemble(text, length, bits), true};
}

Utf8Character DecodeLeadPattern(std::string_view text) {
    const unsigned char lead = ByteAt(text, 0);
    if (lead < 0x80) {
        return OneByte(text, true);
    }
    // A lone continuation byte (80 to BF) gets 0, which means no lead.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) {
        return OneByte(text, false);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(ByteAt(text, i))) {
            return OneByte(text, false);
        }
    }
    const char32_t bits = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
    return {length, Assemble(text, length, bits), true};
}

Utf8Character DecodeLeadBytes(std::string_view text) {
    const bool startsCharacter = !IsContinuation(ByteAt(text, 0));
    std::size_t length = 1;
    // Byte 0 is taken whatever it is, so the length is at least 1.
    while (length < text.size() && IsContinuation(ByteAt(text, length))) {
        ++length;
    }
    return {length, 0, startsCharacter};
}

} // namespace

Utf8Character DecodeUtf8Character(std::string_view text, Utf8Policy policy) {
    switch (policy) {
    case Utf8Policy::WellFormed:
        return DecodeWellFormed(text);
    case Utf8Policy::LeadPattern:
        return DecodeLeadPattern(text);
    case Utf8Policy::LeadBytes:
        return DecodeLeadBytes(text);
    }
    // Reached for a value outside the enumeration; taking one byte keeps ForEachUtf8Character
    // moving forward.
    return OneByte(text, false);
}

// Conversions between the terminal's 8-bit text (Latin-1: byte n is U+00nn) and Unicode.
#include "terminal/ClipboardAccess.h"
#include "terminal/CommandLineEditor.h"

std::u16string Latin1ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

// Length of the sequence a lead byte starts and the bits it carries; 0 for a byte that cannot
// start one.
struct LeadByte {
    int length;
    unsigned bits;
};
LeadByte DecodeLead(unsigned char b) {
    if (b < 0x80) {
        return {1, b};
    }
    if ((b & 0xE0) == 0xC0) {
        return {2, b & 0x1Fu};
    }
    if ((b & 0xF0) == 0xE0) {
        return {3, b & 0x0Fu};
    }
    if ((b & 0xF8) == 0xF0) {
        return {4, b & 0x07u};
    }
    return {0, 0};
}

constexpr unsigned kSmallestOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};

} // namespace

std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const LeadByte lead = DecodeLead(static_cast<unsigned char>(text[i]));
        bool valid = lead.length > 0 && i + static_cast<size_t>(lead.length) <= text.size();
        unsigned code = lead.bits;
        for (int k = 1; valid && k < lead.length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        valid = valid && (lead.length == 1 || code >= kSmallestOfLength[lead.length]) &&
                code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            // One "?" per byte that does not start a well-formed character.
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        i += static_cast<size_t>(lead.length);
    }
    return out;
}

// Conversions between the terminal's 8-bit text (Latin-1: byte n is U+00nn) and Unicode.
#include "terminal/ClipboardAccess.h"
#include "terminal/CommandLineEditor.h"

#include "settings/Utf8Decoder.h"

std::u16string Latin1ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One "?" per byte that does not start a well-formed character, and one for each character
    // above U+00FF.
    ForEachUtf8Character(text, Utf8Policy::WellFormed,
                         [&](std::size_t, const Utf8Character& character) {
                             out.push_back(character.wellFormed && character.code <= 0xFF
                                               ? static_cast<char>(character.code)
                                               : '?');
                         });
    return out;
}

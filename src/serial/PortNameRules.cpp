#include "serial/PortNameRules.h"

#include "settings/Utf8Decoder.h"

#include <string>

namespace {

// The code points of a UTF-8 text; a byte that does not start a valid sequence stands for
// itself, so no input is ever rejected here.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    ForEachUtf8Character(text, Utf8Policy::LeadPattern,
                         [&](std::size_t, const Utf8Character& c) { out.push_back(c.code); });
    return out;
}

// ( ) * + , - . / may not follow "COM".
bool IsPunctuationAfterCom(char32_t c) {
    const unsigned low = c & 0xFFu;
    return low >= 0x28 && low <= 0x2F;
}

bool StartsWithCom(const std::u32string& name) {
    return name.size() >= 3 && (name[0] & 0xFFu) == 'C' && (name[1] & 0xFFu) == 'O' &&
           (name[2] & 0xFFu) == 'M';
}

} // namespace

int PortNumber(std::string_view name) {
    const std::u32string points = CodePoints(name);
    std::string digits;
    if (points.size() == 4) {
        digits.push_back(static_cast<char>(points[3] & 0xFFu));
    } else if (points.size() == 5) {
        digits.push_back(static_cast<char>(points[3] & 0xFFu));
        digits.push_back(static_cast<char>(points[4] & 0xFFu));
    } else {
        return 0;
    }
    // Only a leading digit run counts; a sign or blank is not a digit here.
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsValidPortName(std::string_view name) {
    const std::u32string points = CodePoints(name);
    if (points.size() >= 20) {
        return false;
    }
    if (name == "NONE") {
        return true;
    }
    if (!StartsWithCom(points)) {
        return false;
    }
    if (points.size() == 4) {
        return !IsPunctuationAfterCom(points[3]);
    }
    if (points.size() == 5) {
        return !IsPunctuationAfterCom(points[3]) && !IsPunctuationAfterCom(points[4]);
    }
    return false;
}

/*
 * Builds the title and status strings from the port state and the configuration path.
 * BuildStatusText passes a non-empty path through ShortenPathForDisplay, which cuts it with the
 * character helpers at the top. Those work on UTF-8 in two steps, turning a character number into
 * a byte offset and then cutting at that offset. Nothing here keeps state.
 */
#include "app/DisplayText.h"

#include "settings/Utf8Decoder.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace {

// Characters count as the display counts them: each byte that is not a continuation byte
// starts one, so that cuts never split a character.
std::size_t CountCharacters(std::string_view text) {
    std::size_t count = 0;
    ForEachUtf8Character(text, Utf8Policy::LeadBytes, [&](std::size_t, const Utf8Character& c) {
        count += c.wellFormed ? 1 : 0;
    });
    return count;
}

// Byte offset of character number `index` (the text's size when index is past the end).
std::size_t ByteOffsetOfCharacter(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    std::size_t offset = text.size();
    ForEachUtf8Character(text, Utf8Policy::LeadBytes, [&](std::size_t at, const Utf8Character& c) {
        // The counter advances only on characters that count, so it equals index once at most;
        // with no match, offset keeps text.size() and FirstCharacters returns the whole text.
        if (c.wellFormed && seen++ == index) {
            offset = at;
        }
    });
    return offset;
}

std::string FirstCharacters(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, ByteOffsetOfCharacter(text, n)));
}

std::string LastCharacters(std::string_view text, std::size_t n) {
    const std::size_t total = CountCharacters(text);
    // Returning early also keeps total - n from wrapping around, as both are unsigned.
    if (n >= total) {
        return std::string(text);
    }
    return std::string(text.substr(ByteOffsetOfCharacter(text, total - n)));
}

} // namespace

std::string FileNamePart(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string ShortenPathForDisplay(const std::string& path) {
    if (CountCharacters(path) <= 40) {
        return path;
    }
    // For example, the 45 characters of "/home/user/projects/terminals/configs/lab.vxl" become
    // "/ho.../lab.vxl".
    const std::string head = FirstCharacters(path, 3);
    std::string name = FileNamePart(path);
    if (CountCharacters(name) > 34) {
        name = "..." + LastCharacters(name, 36);
    }
    return head + "..." + "/" + name;
}

std::string BuildTitleText(bool connected, const std::string& comPort, const std::string& suffix) {
    if (connected) {
        return "Vexal   (" + comPort + ")" + suffix;
    }
    const std::string shown = comPort == "NONE" ? std::string("NONE") : comPort + "-NC";
    return "Vexal   (" + shown + ")";
}

std::string BuildStatusText(const std::string& configPath) {
    if (configPath.empty()) {
        return kInternalStateText;
    }
    return "( " + ShortenPathForDisplay(configPath) + " )";
}

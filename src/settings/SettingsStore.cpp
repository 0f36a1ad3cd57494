#include "settings/SettingsStore.h"

#include "settings/AtomicFileWriter.h"
#include "settings/FileBytes.h"
#include "settings/SettingsRecord.h"
#include "settings/TextCharacters.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBeginMarker = ".BEGIN";
constexpr std::string_view kEndMarker = ".END";
// Largest file the single-key operations read or produce, in characters.
constexpr std::size_t kMaxKeyFileCharacters = 16383;
// Largest file CheckSettingsFile accepts, in bytes.
constexpr long long kMaxCheckedFileBytes = 16384;
// A character takes at most four bytes (a UTF-8 sequence; CR LF takes two), so a file with more
// bytes than this has more than kMaxKeyFileCharacters characters and need not be read further.
constexpr std::size_t kMaxKeyFileBytes = kBom.size() + 4 * kMaxKeyFileCharacters;

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The text reader: a leading byte-order mark is skipped and CR LF becomes one line feed. A CR
// that is not followed by LF stays a character of its own; all other bytes are kept as they are.
std::string DecodeText(std::string_view bytes) {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text.push_back(bytes[i]);
    }
    return text;
}

FileReadStatus ReadText(const std::string& path, std::string& text, std::size_t maxBytes,
                        int* error = nullptr) {
    std::string bytes;
    const FileReadStatus status = ReadFileBytes(path, bytes, maxBytes, error);
    if (status == FileReadStatus::NoFile) {
        std::fputs("No file found !!\n", stdout);
    }
    text = DecodeText(bytes);
    return status;
}

// Why a file that ReadFileBytes could not read cannot be read although it is there (its mode,
// a folder or a device in its place); 0 when it is simply missing.
int ExistingFileReadError(const std::string& path, int readError) {
    if (readError == ENOENT || readError == ENOTDIR) {
        return 0;
    }
    if (readError != 0) {
        return readError;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

// The bytes on disk: byte-order mark, then the text with every line feed written as CR LF.
std::string EncodeText(std::string_view text) {
    std::string bytes(kBom);
    bytes.reserve(kBom.size() + text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            bytes.push_back('\r');
        }
        bytes.push_back(c);
    }
    return bytes;
}

// Start of the line that begins with `key`, scanning from the top and stopping at an exact
// ".END" line; npos when the key is not found.
std::size_t FindKeyLine(std::string_view text, std::string_view key) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::string_view line =
            text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (line.starts_with(key)) {
            return start;
        }
        if (line == kEndMarker || lf == std::string_view::npos) {
            return std::string_view::npos;
        }
        start = lf + 1;
    }
    return std::string_view::npos;
}

// The key of a block line: its text up to and including the first "=", or the whole line.
std::string_view KeyOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : line.substr(0, eq + 1);
}

// Indexes of the first line beginning with ".BEGIN" and the first beginning with ".END".
bool FindMarkers(const std::vector<std::string>& lines, std::size_t& begin, std::size_t& end) {
    const auto startsWith = [](std::string_view marker) {
        return [marker](const std::string& line) { return line.starts_with(marker); };
    };
    const auto b = std::find_if(lines.begin(), lines.end(), startsWith(kBeginMarker));
    const auto e = std::find_if(lines.begin(), lines.end(), startsWith(kEndMarker));
    if (b == lines.end() || e == lines.end()) {
        return false;
    }
    begin = static_cast<std::size_t>(b - lines.begin());
    end = static_cast<std::size_t>(e - lines.begin());
    return true;
}

// The lines between the markers of a settings text; empty when ".END" does not come after
// ".BEGIN". False when a marker is missing.
bool ReadBlockLines(std::string_view text, std::vector<std::string>& block) {
    block.clear();
    std::vector<std::string> lines;
    SplitTextLines(text, lines);
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!FindMarkers(lines, begin, end)) {
        return false;
    }
    if (end > begin) {
        block.assign(lines.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                     lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return true;
}

// A whole settings file as the system writes it: version line, markers and the given lines.
std::string BuildSettingsText(const std::vector<std::string>& blockLines) {
    std::string text(kVersionLine);
    text += '\n';
    text += kBeginMarker;
    text += '\n';
    for (const std::string& line : blockLines) {
        text += line;
        text += '\n';
    }
    text += kEndMarker;
    text += '\n';
    return text;
}

bool ParseSettingKeys(std::string_view text, std::vector<std::string>& keys) {
    keys.clear();
    std::vector<std::string> block;
    if (!ReadBlockLines(text, block)) {
        return false;
    }
    for (const std::string& line : block) {
        if (!line.empty()) {
            keys.emplace_back(KeyOf(line));
        }
    }
    return true;
}

enum class BlockEdit { Remove, Add };

// The rewrite shared by RemoveSettingLine, AddSettingLine and UpgradeSettingsFile, on the text in
// memory. False when nothing is to be written.
bool EditSettingBlock(std::string_view text, std::string_view argument, BlockEdit edit,
                      std::string& newText) {
    if (CountTextCharacters(text) < 2) {
        return false;
    }
    const std::string_view key = KeyOf(argument);
    if (key.empty()) {
        return false;
    }
    const bool present = text.find(key) != std::string_view::npos;
    if ((edit == BlockEdit::Remove && !present) || (edit == BlockEdit::Add && present)) {
        return false;
    }
    std::vector<std::string> kept;
    if (!ReadBlockLines(text, kept)) {
        return false;
    }
    if (edit == BlockEdit::Remove) {
        // A line goes when its key is the given key. Comparing whole keys rather than prefixes
        // keeps a stray line "A" from taking "AUTO_CLR=OFF" with it.
        std::erase_if(kept, [key](const std::string& line) { return KeyOf(line) == key; });
    } else {
        kept.emplace_back(argument);
    }
    int count = static_cast<int>(kept.size());
    SortSettingLines(std::max(count, kSettingsTableCapacity), kept, count);
    kept.resize(static_cast<std::size_t>(count));
    newText = BuildSettingsText(kept);
    return true;
}

bool EditSettingFile(const std::string& path, std::string_view argument, BlockEdit edit) {
    std::string text;
    if (ReadText(path, text, kNoFileSizeLimit) != FileReadStatus::Ok) {
        return false;
    }
    std::string newText;
    return EditSettingBlock(text, argument, edit, newText) && WriteTextFile(path, newText);
}

// The keys of the default table ("AUTO_CLR=") with their default lines, in sorted order.
struct DefaultKeySet {
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    bool Contains(std::string_view key) const {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

DefaultKeySet DefaultKeys() {
    SettingsTable table;
    const int count = FillDefaultSettings(table);
    DefaultKeySet set;
    for (int i = 0; i < count; ++i) {
        set.keys.emplace_back(KeyOf(table.entries[i]));
        set.lines.push_back(table.entries[i]);
    }
    return set;
}

// True when the block keys are exactly the default key set (a key may stand twice).
bool IsDefaultKeySet(const std::vector<std::string>& blockKeys, const DefaultKeySet& defaults) {
    for (const std::string& key : blockKeys) {
        if (!defaults.Contains(key)) {
            return false;
        }
    }
    return std::all_of(defaults.keys.begin(), defaults.keys.end(), [&](const std::string& key) {
        return std::find(blockKeys.begin(), blockKeys.end(), key) != blockKeys.end();
    });
}

// What the RemoveSettingLine calls for the extra keys and the AddSettingLine calls for the
// missing lines would leave, built in one pass over the text rather than one rewrite per key.
// False when a marker is missing or the result still is not the default key set.
bool UpgradeBlock(std::string_view text, const SettingsFileDiff& diff, std::string& newText) {
    std::vector<std::string> kept;
    if (!ReadBlockLines(text, kept)) {
        return false;
    }
    const DefaultKeySet defaults = DefaultKeys();
    // Every key that is no default key goes, also those past the capacity of the diff's list.
    const std::size_t removed = std::erase_if(
        kept, [&](const std::string& line) { return !defaults.Contains(KeyOf(line)); });
    // As AddSettingLine, a key whose text stands anywhere in the file is not added. The file
    // searched is the one before, until a removal or an addition has rewritten it as the block.
    std::string searched =
        removed > 0 ? JoinTextLines(kept, static_cast<int>(kept.size())) : std::string(text);
    bool rewritten = removed > 0;
    for (const std::string& line : diff.missingLines) {
        const std::string_view key = KeyOf(line);
        if (key.empty() || searched.find(key) != std::string::npos) {
            continue;
        }
        kept.push_back(line);
        if (!rewritten) {
            searched = JoinTextLines(kept, static_cast<int>(kept.size()));
            rewritten = true;
        } else {
            searched += line;
            searched += '\n';
        }
    }
    int count = static_cast<int>(kept.size());
    SortSettingLines(std::max(count, kSettingsTableCapacity), kept, count);
    kept.resize(static_cast<std::size_t>(count));
    std::vector<std::string> keys;
    for (const std::string& line : kept) {
        keys.emplace_back(KeyOf(line));
    }
    if (!IsDefaultKeySet(keys, defaults)) {
        return false;
    }
    newText = BuildSettingsText(kept);
    return true;
}

// A current file from the text of a broken one: each default key with the value of the first
// line of the text that begins with it, wherever that line stands; the default for the rest.
std::string RebuildSettingsText(std::string_view text) {
    const DefaultKeySet defaults = DefaultKeys();
    std::vector<std::string> block = defaults.lines;
    std::vector<bool> found(block.size(), false);
    std::vector<std::string> lines;
    SplitTextLines(text, lines);
    for (const std::string& line : lines) {
        const auto at = std::find(defaults.keys.begin(), defaults.keys.end(), KeyOf(line));
        if (at == defaults.keys.end()) {
            continue;
        }
        const auto index = static_cast<std::size_t>(at - defaults.keys.begin());
        if (!found[index]) {
            found[index] = true;
            block[index] = line;
        }
    }
    return BuildSettingsText(block);
}

} // namespace

bool ReadTextFile(const std::string& path, std::string& text) {
    return ReadText(path, text, kNoFileSizeLimit) == FileReadStatus::Ok;
}

bool ReadSettingValue(const std::string& path, std::string_view key, std::string& out) {
    out.clear();
    std::string text;
    if (ReadText(path, text, kMaxKeyFileBytes) != FileReadStatus::Ok) {
        return false;
    }
    const std::size_t characters = CountTextCharacters(text);
    if (characters < 2 || characters > kMaxKeyFileCharacters) {
        return false;
    }
    const std::size_t start = FindKeyLine(text, key);
    if (start == std::string::npos) {
        return false;
    }
    const std::size_t valueStart = start + key.size();
    const std::size_t lf = text.find('\n', valueStart);
    out = text.substr(valueStart, lf == std::string::npos ? std::string::npos : lf - valueStart);
    return true;
}

namespace {

// One key's edit of the text in memory, with the rules of a single-key update. True when the
// text holds the value afterwards; false for a value of several lines, a key the text lacks or
// a text that would grow too large (the text is then unchanged).
bool UpdateKeyInText(std::string& text, std::string_view key, std::string_view value) {
    // A value is the rest of one line: a line feed in it (a pasted multi-line text) would end
    // the line early and put the rest of the value into the file as lines of their own, even a
    // ".END" that hides every key after it. Such a value is refused and the file stays as it is.
    if (value.find('\n') != std::string_view::npos) {
        return false;
    }
    const std::size_t characters = CountTextCharacters(text);
    if (characters < 2) {
        return true; // nothing to update, nothing written
    }
    // A file grown past this size would no longer load, so such an update is refused.
    if (characters > kMaxKeyFileCharacters) {
        return false;
    }
    const std::size_t start = FindKeyLine(text, key);
    if (start == std::string::npos) {
        return false;
    }
    const std::size_t valueStart = start + key.size();
    const std::size_t lf = text.find('\n', valueStart);
    std::string newText = text.substr(0, valueStart);
    newText += value;
    newText += '\n';
    if (lf != std::string::npos) {
        newText.append(text, lf + 1);
    }
    if (CountTextCharacters(newText) > kMaxKeyFileCharacters) {
        return false;
    }
    text = std::move(newText);
    return true;
}

} // namespace

WriteResult UpdateSettingKey(const std::string& path, std::string_view key,
                             std::string_view value) {
    SettingKeyUpdate update{key, value};
    const WriteResult result = UpdateSettingKeys(path, std::span(&update, 1));
    if (!result || update.written) {
        return result;
    }
    return {false, 0};
}

WriteResult UpdateSettingKeys(const std::string& path, std::span<SettingKeyUpdate> updates) {
    for (SettingKeyUpdate& update : updates) {
        update.written = false;
    }
    std::string text;
    int readError = 0;
    const FileReadStatus status = ReadText(path, text, kMaxKeyFileBytes, &readError);
    if (status == FileReadStatus::NoFile) {
        if (const int error = ExistingFileReadError(path, readError); error != 0) {
            // A file that is there but cannot be read keeps whatever it holds: the key is not
            // stored, and the caller hears why.
            return {false, error};
        }
        for (SettingKeyUpdate& update : updates) {
            update.written = update.value.find('\n') == std::string_view::npos;
        }
        return {}; // nothing to update, nothing written
    }
    if (status == FileReadStatus::TooLarge) {
        return {};
    }
    // The file is rewritten once when any key took its value, as often as each key's own
    // update would have rewritten it: the same bytes, but never a mix of old and new keys.
    const bool empty = CountTextCharacters(text) < 2;
    bool changed = false;
    for (SettingKeyUpdate& update : updates) {
        update.written = UpdateKeyInText(text, update.key, update.value);
        changed = changed || update.written;
    }
    if (empty || !changed) {
        return {};
    }
    const WriteResult written = WriteTextFile(path, text);
    if (!written) {
        for (SettingKeyUpdate& update : updates) {
            update.written = false;
        }
        return written;
    }
    return {};
}

WriteResult WriteDefaultSettingsFile(const std::string& path) {
    SettingsTable table;
    const int count = FillDefaultSettings(table);
    table.entries.resize(static_cast<std::size_t>(count));
    return WriteTextFile(path, BuildSettingsText(table.entries));
}

int ReadSettingKeys(const std::string& path, std::vector<std::string>& keys, int& count) {
    keys.clear();
    count = 0;
    if (!IsExistingFile(path)) {
        return -1;
    }
    std::string text;
    if (ReadText(path, text, kNoFileSizeLimit) != FileReadStatus::Ok) {
        return 2;
    }
    if (!ParseSettingKeys(text, keys)) {
        return 2;
    }
    count = static_cast<int>(keys.size());
    return 0;
}

int CheckSettingsFile(const std::string& path, SettingsFileDiff& diff) {
    diff = SettingsFileDiff{};
    if (!IsExistingFile(path)) {
        return -1;
    }
    if (GetFileSizeBytes(path) > kMaxCheckedFileBytes) {
        return 2;
    }
    SettingsTable defaults;
    const int defaultCount = FillDefaultSettings(defaults);
    std::vector<std::string> defaultKeys;
    for (int i = 0; i < defaultCount; ++i) {
        defaultKeys.emplace_back(KeyOf(defaults.entries[i]));
    }

    std::string text;
    if (ReadText(path, text, kNoFileSizeLimit) != FileReadStatus::Ok) {
        return kSettingsFileUnreadable;
    }
    std::vector<std::string> fileKeys;
    if (!ParseSettingKeys(text, fileKeys)) {
        return 2;
    }
    const int fileKeyCount = static_cast<int>(fileKeys.size());
    const auto contains = [](const std::vector<std::string>& list, const std::string& key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    for (int i = 0; i < defaultCount; ++i) {
        if (!contains(fileKeys, defaultKeys[i]) && diff.missingKeys.size() < kDiffListCapacity) {
            diff.missingKeys.push_back(defaultKeys[i]);
            diff.missingLines.push_back(defaults.entries[i]);
        }
    }
    for (const std::string& key : fileKeys) {
        if (!contains(defaultKeys, key) && diff.extraKeys.size() < kDiffListCapacity) {
            diff.extraKeys.push_back(key);
        }
    }
    diff.fileKeyCount = fileKeyCount;
    diff.missingCount = static_cast<int>(diff.missingKeys.size());
    diff.extraCount = static_cast<int>(diff.extraKeys.size());
    return diff.missingCount > 0 || diff.extraCount > 0 ? 1 : 0;
}

std::string DescribeReadProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    return got < 0 ? std::string(std::strerror(error)) : std::string();
}

bool UpgradeSettingsFile(const std::string& path, const SettingsFileDiff& diff) {
    std::string text;
    if (ReadText(path, text, kNoFileSizeLimit) != FileReadStatus::Ok) {
        return false;
    }
    std::string newText;
    if (!UpgradeBlock(text, diff, newText)) {
        // Where the removals and additions cannot make the key set current (".END" above
        // ".BEGIN", a key that stands only inside another line, which the add refuses), the
        // file is written anew from what can still be read, so the repair happens once.
        newText = RebuildSettingsText(text);
    }
    return WriteTextFile(path, newText).ok;
}

bool RemoveSettingLine(const std::string& path, std::string_view key) {
    return EditSettingFile(path, key, BlockEdit::Remove);
}

bool AddSettingLine(const std::string& path, std::string_view line) {
    return EditSettingFile(path, line, BlockEdit::Add);
}

WriteResult WriteTextFile(const std::string& path, std::string_view text) {
    // The settings files hold the function-key commands: a new one is for its owner alone.
    return WriteFileAtomically(path, EncodeText(text), kPrivateFileMode);
}

bool CompareTextFiles(const std::string& first, const std::string& second) {
    std::string a;
    std::string b;
    ReadText(first, a, kNoFileSizeLimit);
    ReadText(second, b, kNoFileSizeLimit);
    return a == b;
}

long long GetFileSizeBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return ok ? static_cast<long long>(info.st_size) : 0;
}

int SplitTextLines(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
        if (start == text.size()) {
            break; // a final line feed starts no further line
        }
    }
    return static_cast<int>(lines.size());
}

std::string JoinTextLines(const std::vector<std::string>& lines, int count) {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), lines.size());
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += lines[i];
        text += '\n';
    }
    return text;
}

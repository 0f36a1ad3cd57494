// The settings file: UTF-8 with a byte-order mark, CR LF line ends, a version line, and a block
// of sorted KEY=VALUE lines between ".BEGIN" and ".END". Every operation reads the file whole
// and rewrites it whole; rewrites are atomic (temporary file, fsync, rename).
#pragma once

#include "settings/AtomicFileWriter.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kVersionLine = ".VER=Vexal  (Ver. 1.00)";
inline constexpr int kDiffListCapacity = 1024;

// The result of comparing a file's key set with the default key set.
struct SettingsFileDiff {
    int fileKeyCount = 0;
    int missingCount = 0;
    int extraCount = 0;
    std::vector<std::string> missingLines; // default lines of the missing keys, "MARK_COLOR=WHITE"
    std::vector<std::string> missingKeys;  // "MARK_COLOR="
    std::vector<std::string> extraKeys;    // keys of the file that are no default key, "FOO="
};

// Reads a whole file as text: a leading BOM skipped, CR LF folded to LF. False when the file
// cannot be opened (and "No file found !!" goes to standard output).
bool ReadTextFile(const std::string& path, std::string& text);

bool ReadSettingValue(const std::string& path, std::string_view key, std::string& out);
// Sets the key's value in its line. Fails when the file holds no line of the key, the value is
// refused (more than one line, a file that would grow too large; error 0) or the rewrite failed
// (error says why). A missing file is no failure: there is nothing to update. A file that is
// there but cannot be read (its mode, a folder in its place) is one: error says why.
WriteResult UpdateSettingKey(const std::string& path, std::string_view key, std::string_view value);

// One key's new value for UpdateSettingKeys; `written` tells whether the file holds it after.
struct SettingKeyUpdate {
    std::string_view key;
    std::string_view value;
    bool written = false;
};
// UpdateSettingKey for several keys in one rewrite of the file: the bytes are those of the
// updates made one after another, but a crash or a failed write leaves the old file whole, never
// some keys old and some new. Each update is refused or taken by the single-key rules. Fails
// when the file cannot be read or the rewrite failed (error says why; then no update is
// written).
WriteResult UpdateSettingKeys(const std::string& path, std::span<SettingKeyUpdate> updates);
// Writes the file of the default settings; the error says why it could not be written.
WriteResult WriteDefaultSettingsFile(const std::string& path);

// CheckSettingsFile: -1 no such file, 0 current, 1 the key set differs, 2 invalid (too large or a
// marker missing), kSettingsFileUnreadable when the file is there but cannot be read (no
// permission, an I/O error). Such a file must never be replaced: its settings would be lost.
inline constexpr int kSettingsFileUnreadable = 3;
int CheckSettingsFile(const std::string& path, SettingsFileDiff& diff);
// Why a file that exists cannot be read ("Permission denied"); empty when it can be.
std::string DescribeReadProblem(const std::string& path);
// Makes the file's key set the default one: the extra keys go, the missing keys get their
// defaults. Where that cannot make the file current, it is written anew from the values that can
// still be read and the defaults for the rest. True when the file was rewritten; linear in size.
bool UpgradeSettingsFile(const std::string& path, const SettingsFileDiff& diff);
int ReadSettingKeys(const std::string& path, std::vector<std::string>& keys, int& count);
bool RemoveSettingLine(const std::string& path, std::string_view key);
bool AddSettingLine(const std::string& path, std::string_view line);
WriteResult WriteTextFile(const std::string& path, std::string_view text);
bool CompareTextFiles(const std::string& first, const std::string& second);
long long GetFileSizeBytes(const std::string& path);
int SplitTextLines(std::string_view text, std::vector<std::string>& lines);
std::string JoinTextLines(const std::vector<std::string>& lines, int count);

/*
 * Builds settings file texts for the tests: one function picks the lines from the program's own
 * defaults, the other wraps them in the file's frame.
 */
#include "TestFolders.h"

#include "settings/SettingsRecord.h"

#include <sstream>

std::string SettingsFileBytes(const std::string& lines) {
    std::string text = "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\n";
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        text += line + "\r\n";
    }
    return text + ".END\r\n";
}

std::string DefaultLinesWith(const std::string& key, const std::string& value) {
    // The defaults in file order (sorted), MARK_COLOR included.
    SettingsTable table;
    const int count = FillDefaultSettings(table);
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const std::string& line = table.entries[i];
        // The "=" is part of the comparison, so a key that merely begins with the same letters is
        // left alone.
        if (line.starts_with(key + "=")) {
            if (value != "<drop>") {
                lines += key + "=" + value + "\n";
            }
        } else {
            // Every line ends in a line feed, which SettingsFileBytes turns into CR LF.
            lines += line + "\n";
        }
    }
    return lines;
}

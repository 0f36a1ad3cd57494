// Real files in a fresh temporary folder for every settings test.
#pragma once

#include "FileSizeLimit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The default settings file exactly as it stands on disk.
inline const std::string kDefaultFileBytes = "\xEF\xBB\xBF"
                                             ".VER=Vexal  (Ver. 1.00)\r\n"
                                             ".BEGIN\r\n"
                                             "AUTO_CLR=OFF\r\n"
                                             "BK_COLOR=NAVY\r\n"
                                             "CHK_CMD=id\r\n"
                                             "COM_BITS=8\r\n"
                                             "COM_BPS=9600\r\n"
                                             "COM_BUF=1K\r\n"
                                             "COM_PARITY=None\r\n"
                                             "COM_PORT=NONE\r\n"
                                             "COM_STOP=1\r\n"
                                             "DELIMITER=CR\r\n"
                                             "ENBL_NULL=OFF\r\n"
                                             "FUNC_KEY=ON\r\n"
                                             "INPUT_MAX=N\r\n"
                                             "LINE_NUM=OFF\r\n"
                                             "MAIN_POS=TL\r\n"
                                             "MARK_COLOR=WHITE\r\n"
                                             "MEM0=function-1\r\n"
                                             "MEM1=function-2\r\n"
                                             "MEM2=function-3\r\n"
                                             "MEM3=function-4\r\n"
                                             "MEM4=function-5\r\n"
                                             "MEM5=function-6\r\n"
                                             "MEM6=function-7\r\n"
                                             "MEM7=function-8\r\n"
                                             "MEM8=function-9\r\n"
                                             "MEM9=function-10\r\n"
                                             "PORT_SPEED=HIGH\r\n"
                                             "R_TIMEOUT=ON\r\n"
                                             "START_DISP=ON\r\n"
                                             ".END\r\n";

// Replaces every occurrence of `from` in `text` with `to`.
inline std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A fixture whose folder is created empty for each test and removed afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    std::string PathOf(std::string_view name) const { return temp.file(name); }
    // Writes `bytes` to a file of the folder and returns its path.
    std::string MakeFile(std::string_view name, std::string_view bytes) const {
        const std::string path = PathOf(name);
        WriteBytes(path, bytes);
        return path;
    }

    TempFolder temp;
    const std::filesystem::path folder = temp.path();
};

// Names of the folder's entries, to see that no temporary file was left behind.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

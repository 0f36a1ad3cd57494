// The monitor's own exchange log (--log FILE): every exchange it shows, appended as the
// exchange log's JSON line (with its source), so a session watched on the running Vexal can be
// kept, opened again later or handed to another program. Appended with one write per batch
// on an O_APPEND descriptor, as the exchange log is.
#pragma once

#include <string>
#include <string_view>

class RecordLog {
public:
    RecordLog() = default;
    ~RecordLog();
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;
    // Opens (or creates, mode 0600) path for appending; false with a one-line reason.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Appends the lines (each with its line feed); false with the reason when they could not be
    // written whole.
    bool Append(std::string_view lines, std::string& error);

private:
    int fd_ = -1;
    std::string path_;
};

// devsim: a simulated serial device on a pseudo-terminal. See README.md beside this file.
#include "serial/posix/PortTable.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Plays a serial device on a pseudo-terminal: programs open a symbolic link to its slave side, and
// the commands they send are answered on the master side. main parses the options, sets up the
// signal pipe and hands over to Device::run, which publishes the device and then polls. Incoming
// bytes are gathered into commands by the delimiter, answered by mode or by their first word, and
// framed again on the way out. Signals only write to a pipe that the waiting code polls, so
// clean-up runs in normal code. With --write-settings it edits a settings file instead and opens
// no device.
enum class Delimiter { Cr, Lf, CrLf, StxEtx };

struct DelimiterName {
    std::string_view name;
    Delimiter delimiter;
};

constexpr DelimiterName kDelimiters[] = {
    {"CR", Delimiter::Cr},
    {"LF", Delimiter::Lf},
    {"CRLF", Delimiter::CrLf},
    {"STX_ETX", Delimiter::StxEtx},
};

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr std::string_view kControlBytes = "\x01\x07\x09\x11\x13\x1B\x7F\x80\xA9\xFF";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// 1048576 bytes, the upper limit both for --bytes and for the number in a BYTES command.
constexpr int kMaxReplyBytes = 1 << 20;
constexpr int kExitUsage = 2;

struct Options {
    std::string link;
    Delimiter delimiter = Delimiter::Cr;
    std::string table;
    // Stays 0 when --com is not given; the option itself takes numbers from 1 up.
    int com = 0;
    std::string mode = "auto";
    std::string id = "VEXAL DEVSIM 1.0";
    int bytes = 16;
    int delayMs = 500;
    int pauseMs = 200;
    // 0 means the device does not vanish by count; --vanish-after takes 1 as its lowest value.
    int vanishAfter = 0;
    bool quiet = false;
};

constexpr std::string_view kModes[] = {"auto",  "id",   "echo", "bytes", "delay",
                                       "split", "ctrl", "nul",  "silent"};

// Read end first, write end second. The byte a signal writes is not read out again, so a stop
// request seen by pause or send is still there for the next poll in run.
int SignalPipe[2] = {-1, -1};

// Does no more than a write, which is allowed inside a signal handler; unlinking files or editing
// the port table here would not be.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(SignalPipe[1], &byte, 1);
}

// Takes the whole text or nothing: "12x" and an empty text fail. The range is checked on the long,
// before the cast, so a large value cannot wrap into the range. On failure out keeps its old
// value, which leaves a default standing.
bool ParseNumber(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Does not return, so callers need no return after it. Status 0 (--help) prints the bare usage to
// stdout; other values print the message with a prefix to stderr.
[[noreturn]] void Usage(const char* message, int status = kExitUsage) {
    std::fprintf(status == 0 ? stdout : stderr,
                 "%s%s%s"
                 "usage: devsim --link PATH [--delimiter CR|LF|CRLF|STX_ETX] [--table PATH]\n"
                 "              [--com N] [--mode auto|id|echo|bytes|delay|split|ctrl|nul|silent]\n"
                 "              [--id TEXT] [--bytes N] [--delay MS] [--pause MS]\n"
                 "              [--vanish-after N] [--quiet]\n"
                 "       devsim --write-settings FILE [KEY=VALUE...]\n",
                 status == 0 ? "" : "devsim: ", message, status == 0 ? "" : "\n");
    std::exit(status);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            Usage("", 0);
        }
        if (arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        // Options from here on take a value, so an unknown word at the very end is reported as a
        // missing value, not as an unknown option.
        if (i + 1 >= argc) {
            Usage("missing value");
        }
        // The next argument is taken as the value whatever it looks like, and the index moves past
        // it. When an option is given twice, the later value wins.
        const char* value = argv[++i];
        bool ok = true;
        if (arg == "--link") {
            options.link = value;
        } else if (arg == "--table") {
            options.table = value;
        } else if (arg == "--id") {
            options.id = value;
        } else if (arg == "--com") {
            ok = ParseNumber(value, 1, kHighestPortNumber, options.com);
        } else if (arg == "--bytes") {
            ok = ParseNumber(value, 0, kMaxReplyBytes, options.bytes);
        } else if (arg == "--delay") {
            ok = ParseNumber(value, 0, 3600000, options.delayMs);
        } else if (arg == "--pause") {
            ok = ParseNumber(value, 0, 3600000, options.pauseMs);
        } else if (arg == "--vanish-after") {
            ok = ParseNumber(value, 1, 1 << 30, options.vanishAfter);
        } else if (arg == "--delimiter") {
            ok = false;
            for (const DelimiterName& entry : kDelimiters) {
                if (entry.name == value) {
                    options.delimiter = entry.delimiter;
                    ok = true;
                }
            }
        } else if (arg == "--mode") {
            ok = false;
            for (std::string_view mode : kModes) {
                ok = ok || mode == value;
            }
            // Stored before the check below, which ends the program for a name not in kModes.
            // Device::answer relies on that: its last branch stands for "auto".
            options.mode = value;
        } else {
            Usage("unknown option");
        }
        if (!ok) {
            Usage("bad option value");
        }
    }
    if (options.link.empty()) {
        Usage("--link is required");
    }
    return options;
}

// ---------------------------------------------------------------------------------------------
// Who holds a link. Beside each link it publishes devsim records its pid and the start time of
// its process in "<link>.devsim-pid"; a devsim killed with SIGKILL leaves link, table line and
// record behind, and the next devsim takes them over. The start time tells a running devsim
// from another process that got the same pid later. Links often live in /tmp, where anybody may
// plant files: a record is trusted only when it is a plain file of this user naming a running
// devsim, and devsim creates its own files only where nothing stands (no link is followed).

enum class Holder { None, Gone, Running };

std::string HolderRecordPath(const std::string& link) {
    return link + ".devsim-pid";
}

struct ProcessStat {
    std::string name;             // the command name (field 2), "devsim" or "vexal-devsim"
    unsigned long long start = 0; // clock ticks after boot (field 22); 0 when there is none
};

// Gives an empty name and start 0 when the process does not exist or its line cannot be parsed.
ProcessStat ReadProcessStat(pid_t pid) {
    ProcessStat stat;
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (file == nullptr) {
        return stat;
    }
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[n] = '\0';
    // The command name in parentheses may hold blanks: count fields after its closing one.
    const char* open = std::strchr(buffer, '(');
    const char* at = std::strrchr(buffer, ')');
    if (open != nullptr && at != nullptr && at > open) {
        stat.name.assign(open + 1, at);
    }
    // Each round moves from the end of one field to the blank that ends the next. It starts at the
    // parenthesis closing field 2, and after 20 rounds stands on the blank before field 22. A line
    // that is too short leaves a null pointer and start 0.
    for (int field = 2; at != nullptr && field < 22; ++field) {
        at = std::strchr(at + 1, ' ');
    }
    if (at != nullptr) {
        stat.start = std::strtoull(at + 1, nullptr, 10);
    }
    return stat;
}

unsigned long long ProcessStartTime(pid_t pid) {
    return ReadProcessStat(pid).start;
}

// Matches both names the program runs under. A test on the ending is enough because HolderOf also
// compares the start time.
bool IsDevsimName(std::string_view name) {
    return name.ends_with("devsim");
}

// pid is set only once a record has been parsed, so callers start it at 0. The three results lead
// to different handling: Running makes the newcomer give up, Gone lets it remove what is left,
// None makes it leave the table line alone.
Holder HolderOf(const std::string& link, pid_t& pid) {
    // Opened without following a link, then checked on the open file itself.
    const int fd = open(HolderRecordPath(link).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A missing record ends here, and so does a symbolic link in its place, since O_NOFOLLOW makes
    // the open fail.
    if (fd < 0) {
        return Holder::None;
    }
    struct stat info {};
    char text[64] = {};
    const bool trusted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    const ssize_t got = trusted ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    if (!trusted) {
        return Holder::None; // another user's file says nothing about our devices
    }
    long long recordedPid = 0;
    unsigned long long recordedStart = 0;
    if (got <= 0 || std::sscanf(text, "%lld %llu", &recordedPid, &recordedStart) != 2 ||
        recordedPid <= 0) {
        return Holder::Gone; // a torn record: its writer died while writing it
    }
    pid = static_cast<pid_t>(recordedPid);
    const ProcessStat process = ReadProcessStat(pid);
    // All three must hold. With a record of "4321 987654", a process 4321 that started at tick
    // 990000 is a different one, so the holder is Gone. A recorded start of 0 means the writer
    // could not read its own, and it must not match the 0 that ReadProcessStat gives for a missing
    // process.
    return recordedStart != 0 && process.start == recordedStart && IsDevsimName(process.name)
               ? Holder::Running
               : Holder::Gone;
}

// Creates a new file where nothing stands: a link or file planted there is removed (only the
// name: a link is never followed) and the name made anew. -1 when that fails.
int CreateOwnFile(const std::string& path) {
    // O_EXCL refuses any existing name, even a dangling link. The first round may therefore remove
    // what is in the way and the second create the file; if the name is taken again by then, the
    // caller gets -1.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
        unlink(path.c_str());
    }
    return -1;
}

// Writes the record whole or not at all.
bool RecordHolder(const std::string& link) {
    const std::string path = HolderRecordPath(link);
    // Written under a name of its own and renamed over the real one, so a reader sees either the
    // old record or the complete new one. The pid in the name keeps two devsims starting together
    // from sharing it.
    const std::string temp = path + "." + std::to_string(getpid());
    const int fd = CreateOwnFile(temp);
    if (fd < 0) {
        return false;
    }
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%d %llu\n", static_cast<int>(getpid()),
                                     ProcessStartTime(getpid()));
    const bool written = length > 0 && write(fd, text, static_cast<size_t>(length)) == length;
    // The result of close counts too, because a write error may be reported only there; a doubtful
    // record is not renamed into place.
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Removes the link (only a symbolic link) and the record a devsim that no longer runs left.
void RemoveStaleLink(const std::string& link) {
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        unlink(link.c_str());
    }
    unlink(HolderRecordPath(link).c_str());
}

// The table lines this devsim would clash with: its own link's, and the one of its --com number.
std::vector<PortTableLine> ClashingTableLines(const Options& options) {
    std::vector<PortTableLine> clashing;
    PortTable table;
    if (options.table.empty() || !ReadPortTable(options.table, table)) {
        return clashing;
    }
    for (const PortTableLine& line : table.lines) {
        if (line.entry && (line.path == options.link || NamesPortNumber(line, options.com))) {
            clashing.push_back(line);
        }
    }
    return clashing;
}

// Takes over the link and the table lines a devsim that no longer runs left behind. False, with
// a message, when a running devsim holds one of them; those of others are left as they are.
bool TakeOverStaleDevice(const Options& options) {
    const std::vector<PortTableLine> lines = ClashingTableLines(options);
    std::vector<std::string> links{options.link};
    for (const PortTableLine& line : lines) {
        links.push_back(line.path);
    }
    // All holders are checked before anything is removed, so a refusal leaves the table, links and
    // records as they were. The device's own link may appear twice in this list, which only
    // repeats a check.
    for (const std::string& link : links) {
        pid_t pid = 0;
        if (HolderOf(link, pid) == Holder::Running) {
            std::fprintf(stderr, "devsim: %s is held by a running devsim (pid %d)\n", link.c_str(),
                         static_cast<int>(pid));
            return false;
        }
    }
    // Only Gone counts here. A line whose link has no record was not published by a devsim, or not
    // by this user's, and stays.
    for (const PortTableLine& line : lines) {
        pid_t pid = 0;
        if (HolderOf(line.path, pid) == Holder::Gone) {
            RemovePortTableEntry(options.table, line.name, line.path);
            RemoveStaleLink(line.path);
        }
    }
    pid_t pid = 0;
    // The own link may be left over without a table line, for instance from a run without --table.
    // If the loop above already dealt with it, its record is gone and this finds None.
    if (HolderOf(options.link, pid) == Holder::Gone) {
        RemoveStaleLink(options.link);
    }
    return true;
}

// The readings of a measuring instrument for MEAS?: a temperature, a voltage and a current
// that drift slowly, with now and then a spike of one reading, as a real sensor on a bench
// gives. Its own small generator (xorshift), so every run plays the same sequence.
class Meter {
public:
    std::string Reading() {
        // A random walk with a pull back to a centre value, so readings wander but do not run
        // away. One step moves the temperature by at most 0.02, and at 24.4, one degree above the
        // centre, the pull is -0.002.
        temperature_ += Step() * 0.02 + (23.4 - temperature_) * 0.002;
        voltage_ += Step() * 0.0008 + (3.3 - voltage_) * 0.01;
        current_ += Step() * 0.0015 + (0.125 - current_) * 0.02;
        // Spikes go onto copies, so the walk continues from the undisturbed values and the next
        // reading is normal again.
        double t = temperature_;
        double v = voltage_;
        double i = current_;
        // About one reading in 40 carries a spike.
        if (Next() % 40 == 0) {
            switch (Next() % 3) {
            case 0:
                // Adds between 1.5 and 3.5, since Step lies between -1 and 1.
                t += 2.5 + Step();
                break;
            case 1:
                v -= 0.25;
                break;
            default:
                i *= 3.0;
                break;
            }
        }
        char text[64];
        std::snprintf(text, sizeof text, "T=%.2f V=%.3f I=%.3f", t, v, i);
        return text;
    }

private:
    // The state must not be 0, because shifts and xors would then give 0 for ever. Each call
    // advances the one shared sequence, so an added or dropped call changes all readings after it.
    unsigned long long Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Evenly between -1 and 1.
    double Step() { return static_cast<double>(Next() % 2001) / 1000.0 - 1.0; }

    unsigned long long state_ = 0x9e3779b97f4a7c15ULL;
    double temperature_ = 23.41;
    double voltage_ = 3.297;
    double current_ = 0.128;
};

class Device {
public:
    explicit Device(Options options) : options_(std::move(options)) {}

    // Returns 2 when the device cannot be set up and 0 when it ends by a signal, by vanishing or
    // by a read or poll error. cleanUp follows a failed set-up too and undoes just the steps that
    // were done.
    int run() {
        if (!openPty() || !publish()) {
            cleanUp();
            return kExitUsage;
        }
        std::printf("READY %s %s %s\n", options_.link.c_str(), slavePath_.c_str(),
                    comName_.empty() ? "-" : comName_.c_str());
        // Into a pipe or file stdout is buffered in blocks, so without the flush a script waiting
        // for READY would not see it while devsim runs.
        std::fflush(stdout);
        while (!stopping_ && !vanished_) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            // Looked at before the device's data, so a stop request wins over commands still
            // waiting.
            if ((fds[1].revents & POLLIN) != 0) {
                break;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                char chunk[4096];
                const ssize_t n = read(master_, chunk, sizeof chunk);
                if (n > 0) {
                    take(std::string_view(chunk, static_cast<size_t>(n)));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    break;
                }
            }
        }
        cleanUp();
        return 0;
    }

private:
    bool openPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            std::perror("devsim: pty");
            return false;
        }
        const char* name = ptsname(master_);
        if (name == nullptr) {
            std::perror("devsim: ptsname");
            return false;
        }
        // Copied at once, as ptsname may return a static buffer that a later call overwrites.
        slavePath_ = name;
        // Holding the slave open keeps the master from reading end of file while no program
        // has the port open; raw mode so nothing is echoed or translated before one does.
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            std::perror("devsim: slave");
            return false;
        }
        termios state{};
        if (tcgetattr(slave_, &state) == 0) {
            cfmakeraw(&state);
            state.c_cflag |= CLOCAL | CREAD;
            tcsetattr(slave_, TCSANOW, &state);
        }
        // The master must not block: a write to a full port then fails with EAGAIN, and send can
        // wait for room and for a stop request at the same time.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // The order matters. Stale leftovers go first, then the pid record is written, so that a
    // devsim killed at a later step can be recognised as Gone; table line and link follow. Each
    // finished step is noted in a member, which tells cleanUp what to undo after a failure.
    bool publish() {
        struct stat info {};
        if (lstat(options_.link.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
            std::fprintf(stderr, "devsim: %s exists and is not a symbolic link\n",
                         options_.link.c_str());
            return false;
        }
        if (!TakeOverStaleDevice(options_)) {
            return false;
        }
        recorded_ = RecordHolder(options_.link);
        if (!recorded_) {
            std::perror("devsim: pid record");
            return false;
        }
        if (!options_.table.empty()) {
            comName_ = AddPortTableEntry(options_.table, options_.com, options_.link);
            if (comName_.empty()) {
                std::fprintf(stderr, "devsim: cannot add a line to %s\n", options_.table.c_str());
                return false;
            }
        }
        // The link appears whole or not at all, and last: its presence means "ready".
        const std::string temp = options_.link + ".devsim" + std::to_string(getpid());
        // symlink fails where the name exists, so a leftover of the same pid is cleared first. The
        // rename then replaces an old link in one step, with no moment in which the name is
        // missing.
        unlink(temp.c_str());
        if (symlink(slavePath_.c_str(), temp.c_str()) != 0 ||
            rename(temp.c_str(), options_.link.c_str()) != 0) {
            std::perror("devsim: link");
            unlink(temp.c_str());
            return false;
        }
        linked_ = true;
        return true;
    }

    // May run twice: vanish calls it and run calls it again at the end. Each step resets its flag,
    // name or descriptor, so the second call does nothing. The record goes after link and table
    // line, so a devsim killed in between still leaves a record by which the next one can clear
    // the rest.
    void cleanUp() {
        if (linked_) {
            unlink(options_.link.c_str());
            linked_ = false;
        }
        if (!comName_.empty()) {
            RemovePortTableEntry(options_.table, comName_, options_.link);
            comName_.clear();
        }
        if (recorded_) {
            unlink(HolderRecordPath(options_.link).c_str());
            recorded_ = false;
        }
        if (slave_ >= 0) {
            close(slave_);
            slave_ = -1;
        }
        // The program holding the slave now sees a hang-up: to it, the device is gone.
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

    // Commands need not match reads: a chunk may hold several, and an unfinished one waits in
    // pending_ for the next chunk. After a stop or a vanish the rest of the chunk is dropped.
    void take(std::string_view bytes) {
        for (char c : bytes) {
            if (stopping_ || vanished_) {
                return;
            }
            switch (options_.delimiter) {
            case Delimiter::Cr:
            case Delimiter::Lf:
                if (c == (options_.delimiter == Delimiter::Cr ? '\r' : '\n')) {
                    command(pending_);
                    pending_.clear();
                } else {
                    pending_ += c;
                }
                break;
            case Delimiter::CrLf:
                // The line feed alone ends the command, and one carriage return before it is
                // removed: "ID?\r\n" and "ID?\n" both give "ID?". A carriage return elsewhere
                // stays in the text.
                if (c == '\n') {
                    if (!pending_.empty() && pending_.back() == '\r') {
                        pending_.pop_back();
                    }
                    command(pending_);
                    pending_.clear();
                } else {
                    pending_ += c;
                }
                break;
            case Delimiter::StxEtx:
                // A new STX drops an unfinished frame and starts over. Bytes outside a frame are
                // ignored, so "x", STX, "AB", ETX gives the command "AB".
                if (c == kStx) {
                    inFrame_ = true;
                    pending_.clear();
                } else if (c == kEtx && inFrame_) {
                    inFrame_ = false;
                    command(pending_);
                    pending_.clear();
                } else if (inFrame_) {
                    pending_ += c;
                }
                break;
            }
        }
    }

    // Adds the delimiter without escaping, so a delimiter byte inside the text goes out as it is.
    std::string frame(std::string_view text) const {
        switch (options_.delimiter) {
        case Delimiter::Cr:
            return std::string(text) + '\r';
        case Delimiter::Lf:
            return std::string(text) + '\n';
        case Delimiter::CrLf:
            return std::string(text) + "\r\n";
        case Delimiter::StxEtx:
            break;
        }
        return kStx + std::string(text) + kEtx;
    }

    // Byte i is the hex digit of i modulo 16, so a lost or doubled byte shows as a break in the
    // sequence. A count of 18 gives "0123456789ABCDEF01".
    static std::string Pattern(int count) {
        std::string text;
        text.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            text += kHexDigits[static_cast<size_t>(i) % kHexDigits.size()];
        }
        return text;
    }

    // Blanks are dropped before pairing, so "41 42" and "4 142" both give "AB". After a wrong
    // digit out may already hold earlier bytes; use it only when the result is true.
    static bool DecodeHex(std::string_view hex, std::string& out) {
        const auto nibble = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                          : -1;
        };
        std::string digits;
        for (char c : hex) {
            if (c != ' ') {
                digits += c;
            }
        }
        if (digits.size() % 2 != 0) {
            return false;
        }
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = nibble(digits[i]);
            const int low = nibble(digits[i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            out += static_cast<char>(high * 16 + low);
        }
        return true;
    }

    // Splits "WORD rest" at the first blank.
    static std::pair<std::string_view, std::string_view> Split(std::string_view text) {
        // "DELAY 100 HI" gives "DELAY" and "100 HI"; a second split gives "100" and "HI". Only one
        // blank is consumed, so further ones belong to the rest. Both parts are views and need the
        // text to outlive them.
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos) {
            return {text, {}};
        }
        return {text.substr(0, blank), text.substr(blank + 1)};
    }

    static int NumberOr(std::string_view text, int fallback, int high) {
        // ParseNumber needs a terminated string, which a view into the middle of a command is not.
        const std::string copy(text);
        int value = 0;
        return ParseNumber(copy.c_str(), 0, high, value) ? value : fallback;
    }

    void command(const std::string& text) {
        ++commands_;
        if (!options_.quiet) {
            std::fprintf(stderr, "devsim: command %d: %zu bytes\n", commands_, text.size());
        }
        // Answered before the count is checked, so with --vanish-after 3 the third command still
        // gets its reply and then the device goes.
        answer(text);
        if (options_.vanishAfter > 0 && commands_ >= options_.vanishAfter) {
            vanish();
        }
    }

    void answer(const std::string& text) {
        const std::string& mode = options_.mode;
        if (mode == "id") {
            send(frame(options_.id));
        } else if (mode == "echo") {
            send(frame(text));
        } else if (mode == "bytes") {
            send(frame(Pattern(options_.bytes)));
        } else if (mode == "delay") {
            if (pause(options_.delayMs)) {
                send(frame(text));
            }
        } else if (mode == "split") {
            sendSplit(frame(text), options_.pauseMs);
        } else if (mode == "ctrl") {
            send(frame(std::string(kControlBytes) + "OK"));
        } else if (mode == "nul") {
            // The length is given because a string built from the bare literal would end at the
            // zero byte, as "AB".
            send(frame(std::string("AB\0CD", 5)));
        } else if (mode == "silent") {
            return;
        } else {
            answerByText(text);
        }
    }

    void answerByText(const std::string& text) {
        const auto [word, rest] = Split(text);
        if (word == "ID?") {
            send(frame(options_.id));
        } else if (word == "MEAS?") {
            send(frame(meter_.Reading()));
        } else if (word == "ECHO") {
            send(frame(rest));
        } else if (word == "BYTES") {
            send(frame(Pattern(NumberOr(rest, options_.bytes, kMaxReplyBytes))));
        } else if (word == "DELAY") {
            // A first word that is no number is still used up: "DELAY HI" waits the --delay time
            // and sends an empty reply.
            const auto [ms, reply] = Split(rest);
            if (pause(NumberOr(ms, options_.delayMs, 3600000))) {
                send(frame(reply));
            }
        } else if (word == "SPLIT") {
            const auto [ms, reply] = Split(rest);
            sendSplit(frame(reply), NumberOr(ms, options_.pauseMs, 3600000));
        } else if (word == "CTRL") {
            send(frame(std::string(kControlBytes) + "OK"));
        } else if (word == "NUL") {
            send(frame(std::string("AB\0CD", 5)));
        } else if (word == "SILENT") {
            return;
        } else if (word == "RAW") {
            // Sent without a delimiter, so the sender controls each byte. Text that is not valid
            // hex gets no answer.
            std::string bytes;
            if (DecodeHex(rest, bytes)) {
                send(bytes);
            }
        } else if (word == "VANISH") {
            vanish();
        } else {
            // An unknown command comes back whole, first word included, whereas ECHO returns only
            // what follows it.
            send(frame(text));
        }
    }

    void sendSplit(const std::string& reply, int pauseMs) {
        // The last byte falls in the second part, so the reply is incomplete until after the
        // pause: "HELLO\r" goes out as "HEL" and then "LO\r".
        const size_t half = reply.size() / 2;
        send(std::string_view(reply).substr(0, half));
        if (pause(pauseMs)) {
            send(std::string_view(reply).substr(half));
        }
    }

    // Waits ms milliseconds; false when a signal asked devsim to stop meanwhile.
    bool pause(int ms) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s it is 1000
            // - 800 = 200 ms.
            const long long spent =
                (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (spent >= ms) {
                return true;
            }
            pollfd stop{SignalPipe[0], POLLIN, 0};
            // A poll that ends early is followed by one for the remainder only: of 200 ms with 80
            // spent, 120 are left. The port is not read meanwhile, so further commands wait in it.
            if (poll(&stop, 1, static_cast<int>(ms - spent)) > 0) {
                stopping_ = true;
                return false;
            }
        }
    }

    // Writes may take only part of the bytes, so the view shrinks until it is empty. On an error
    // other than a full port or an interruption the rest is dropped.
    void send(std::string_view bytes) {
        while (!bytes.empty() && master_ >= 0) {
            const ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            }
            // Nobody reads the port: wait for room, but not past a stop request.
            pollfd fds[2] = {{master_, POLLOUT, 0}, {SignalPipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) {
                stopping_ = true;
                return;
            }
        }
    }

    void vanish() {
        if (!options_.quiet) {
            std::fprintf(stderr, "devsim: vanishing\n");
        }
        // Ends take and the loop in run, which then returns 0. The clean-up happens at once, so
        // the program on the port sees the hang-up right after the last reply.
        vanished_ = true;
        cleanUp();
    }

    Options options_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string comName_;
    bool linked_ = false;
    bool recorded_ = false;
    bool stopping_ = false;
    bool vanished_ = false;
    bool inFrame_ = false;
    std::string pending_;
    int commands_ = 0;
    Meter meter_;
};

// --write-settings FILE KEY=VALUE...: a settings file as Vexal writes it, for a demo or a test
// set-up. A missing file is first written with the defaults; then each key is set. An existing
// file keeps everything but the keys given.
int WriteSettings(int argc, char** argv) {
    if (argc < 3) {
        Usage("--write-settings needs a file");
    }
    const std::string path = argv[2];
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && !WriteDefaultSettingsFile(path)) {
        std::fprintf(stderr, "devsim: cannot write %s\n", path.c_str());
        return kExitUsage;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string_view setting = argv[i];
        const std::size_t equals = setting.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            Usage("settings are given as KEY=VALUE");
        }
        // The key is passed with its equals sign and the split is at the first one: "a=b=c" sets
        // "a=" to "b=c". Keys are written one at a time, so those before a failing one stay set.
        if (!UpdateSettingKey(path, setting.substr(0, equals + 1), setting.substr(equals + 1))) {
            std::fprintf(stderr, "devsim: cannot set %.*s in %s\n", static_cast<int>(equals),
                         setting.data(), path.c_str());
            return kExitUsage;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Recognised only as the first argument; further on, ParseOptions treats it as an unknown
    // option.
    if (argc >= 2 && std::string_view(argv[1]) == "--write-settings") {
        return WriteSettings(argc, argv);
    }
    Options options = ParseOptions(argc, argv);
    // Made before the handlers are installed, since OnSignal writes to it. Being non-blocking, a
    // full pipe cannot hang the handler.
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("devsim: pipe");
        return kExitUsage;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Otherwise a write to a closed stdout or stderr pipe would kill devsim before cleanUp and
    // leave link, table line and record behind.
    std::signal(SIGPIPE, SIG_IGN);
    Device device(std::move(options));
    return device.run();
}

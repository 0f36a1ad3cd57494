/*
 * Gives the fuzz targets scratch files and argument vectors, and ends the process when a property
 * fails. The folder is made the first time a path is asked for, and later calls in the process
 * share it, so a file written under one name is overwritten by the next input. Failures to set up
 * or write abort too, rather than let a target run on wrong data.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

// Memory-backed where the machine has it: the store syncs every file it rewrites, which on a
// disk would make each input wait for it.
std::string BaseFolder() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string MakeFolder() {
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = BaseFolder() + "/vexal-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

} // namespace

const std::string& FuzzFolder() {
    // Never destroyed, so the exit handler that removes the folder still has its name.
    static const std::string* const folder = [] {
        const auto* made = new std::string(MakeFolder());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

std::string FuzzFile(std::string_view name) {
    return FuzzFolder() + "/" + std::string(name);
}

void WriteFuzzFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after flushing
    // catches both.
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string ReadFuzzFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty parts are kept: "a\0\0b" gives "a", "", "b", and empty input gives one empty part. With
// maxParts 2, "a\0b\0c" gives "a", "b" and drops the rest.
std::vector<std::string> SplitAtNul(std::string_view input, std::size_t maxParts) {
    std::vector<std::string> parts;
    while (parts.size() < maxParts) {
        const std::size_t nul = input.find('\0');
        parts.emplace_back(input.substr(0, nul));
        if (nul == std::string_view::npos) {
            break;
        }
        input.remove_prefix(nul + 1);
    }
    return parts;
}

// The pointers are valid only while parts lives and is unchanged.
std::vector<const char*> ArgumentVector(const char* program,
                                        const std::vector<std::string>& parts) {
    std::vector<const char*> argv{program};
    for (const std::string& part : parts) {
        argv.push_back(part.c_str());
    }
    argv.push_back(nullptr);
    return argv;
}

void FuzzPropertyFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", condition, file, line);
    // abort skips exit handlers, so the temporary folder stays behind after a failure.
    std::abort();
}

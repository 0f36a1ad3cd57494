// What the fuzz targets share: a temporary folder for the life of the process, byte-exact files,
// an input cut into arguments, and the check that stops a run when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every target implements this; libFuzzer (or the replay main of the normal build) calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A folder of this process (in /dev/shm, else $TMPDIR), created on first use and removed at exit.
const std::string& FuzzFolder();
std::string FuzzFile(std::string_view name);

void WriteFuzzFile(const std::string& path, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string ReadFuzzFile(const std::string& path);

// The input as an argument vector: the parts between NUL bytes, at most maxParts of them.
std::vector<std::string> SplitAtNul(std::string_view input, std::size_t maxParts);
// Pointers into parts, with argv[0] = program first and a null pointer at the end.
std::vector<const char*> ArgumentVector(const char* program, const std::vector<std::string>& parts);

[[noreturn]] void FuzzPropertyFailed(const char* condition, const char* file, int line);

// A property of the unit under test; a failure aborts, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : FuzzPropertyFailed(#condition, __FILE__, __LINE__))

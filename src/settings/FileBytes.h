// The one reader of whole files: the raw bytes of a regular file, with a size limit.
#pragma once

#include <cstddef>
#include <string>

enum class FileReadStatus { Ok, NoFile, TooLarge };

inline constexpr std::size_t kNoFileSizeLimit = static_cast<std::size_t>(-1);

// Reads the raw bytes of a regular file, at most maxBytes of them; `bytes` is empty unless the
// status is Ok. Only regular files are read (symbolic links followed): a directory, a pipe or a
// device in place of a file must not block or stream forever. NoFile also stands for a file that
// cannot be opened or read.
FileReadStatus ReadFileBytes(const std::string& path, std::string& bytes,
                             std::size_t maxBytes = kNoFileSizeLimit);

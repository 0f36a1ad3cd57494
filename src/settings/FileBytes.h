// The one reader of whole files: the raw bytes of a regular file, with a size limit.
#pragma once

#include <cstddef>
#include <string>

enum class FileReadStatus { Ok, NoFile, TooLarge };

inline constexpr std::size_t kNoFileSizeLimit = static_cast<std::size_t>(-1);

// Reads the raw bytes of a regular file, at most maxBytes of them; `bytes` is empty unless the
// status is Ok. Only regular files are read (symbolic links followed): a directory, a pipe or a
// device in place of a file must not block or stream forever. NoFile also stands for a file that
// cannot be opened or read; then `error`, when given, holds the errno of the step that failed (0
// for a file that is not a regular one, and after Ok or TooLarge).
FileReadStatus ReadFileBytes(const std::string& path, std::string& bytes,
                             std::size_t maxBytes = kNoFileSizeLimit, int* error = nullptr);

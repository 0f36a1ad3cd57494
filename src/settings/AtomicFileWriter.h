// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <string>
#include <string_view>

// Permission bits of a file that did not exist before a write (the umask still applies): every
// user may read it, or only its owner (the settings folder's files).
inline constexpr unsigned kSharedFileMode = 0666;
inline constexpr unsigned kPrivateFileMode = 0600;

// The outcome of a write that can fail for a system reason: `error` is the errno value of the
// step that failed (EACCES, ENOSPC, EISDIR, ...), 0 after a success or where the failure has no
// system cause (a value the file format refuses).
struct WriteResult {
    bool ok = true;
    int error = 0;
    explicit operator bool() const { return ok; }
};

// Replaces the content of `path` with `bytes`: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the old one. When `path`
// is a symbolic link (or a chain of them) the file it points at is replaced and the link stays;
// a link is followed only where the kernel's protected_symlinks rule would follow it (in a
// sticky folder that others may write, only a link of this user or of the folder's owner).
// An existing file keeps its permission bits; one that may not be written (read-only for this
// user) is not replaced. Where no temporary file can be made beside an existing file that the
// user may write (a folder the user may not write), the file is overwritten in place. A
// successful save removes the stale temporary files of dead writers in the folder. False when
// the file cannot be written (missing or unwritable folder, full disk, a directory or device in
// place of the file, a link that is not followed); the old file is then untouched (except after
// a failed write in place), no temporary file is left, and the result's error tells the cause
// (EACCES, ENOSPC, EISDIR, ...; errno holds it too).
WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                unsigned newFileMode = kSharedFileMode);

// The file a write to `path` reaches: `path` itself, or the end of its chain of symbolic links,
// each followed only where the kernel's protected_symlinks rule would follow it (as
// WriteFileAtomically does). False with errno EACCES for a link that rule does not follow,
// ELOOP for too many links.
bool ResolveFollowableLinks(const std::string& path, std::string& target);

// Removes the temporary files that writers of processes no longer running left in `folder`
// (killed between creating one and the rename). Files of running processes, files of other
// users and all other files stay. Start-up calls it once for the settings folder. Returns the
// number removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// Copies the bytes of the file `from` over `to` with WriteFileAtomically: the target is either
// its old content or the whole copy, never a part. When both name the same file (the same path,
// or two names of one file through links), nothing is written and the copy succeeds: the file
// already holds itself. Fails when `from` cannot be read or `to` not written (the result's error
// and errno say why; ENOENT for a source that is no readable regular file).
WriteResult CopyFileAtomically(const std::string& from, const std::string& to,
                               unsigned newFileMode = kSharedFileMode);

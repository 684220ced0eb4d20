// File operations that never leave a half-written file under its final name and say what went wrong.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Copies `source` to `target`: the bytes are written to a temporary file beside `target`, read back and
// compared with the source, optionally changed by `beforeRename` (which returns "" or an error), and only
// then renamed over `target`. Returns "" on success, otherwise what failed; `target` is then untouched.
// A target that is the source itself is refused, so that a move never deletes its only copy.
std::string CopyFileSafely(const std::string& source, const std::string& target,
                           const std::function<std::string(const std::string& tempPath)>& beforeRename = {});

// True when both paths name one existing file or folder, however they reach it (links, a folder
// mounted twice, a file system that ignores letter case).
bool SameFile(const std::string& a, const std::string& b);

// Deletes a file. Returns "" on success (also when it was already gone: `missingIsError` false).
std::string RemoveFile(const std::string& path, bool missingIsError = true);

// Creates one directory level (its parent must exist). "" when it exists afterwards.
std::string CreateDirectoryLevel(const std::string& path);

// Tests can make chosen operations fail: the hook gets "write", "rename", "remove" or "mkdir" and the
// path, and returns true to fail that step as a full disk or a denied access would.
void SetFileFaultForTesting(std::function<bool(const std::string& operation, const std::string& path)> hook);

}  // namespace platform

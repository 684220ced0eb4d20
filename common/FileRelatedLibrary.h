// Path parts and the short (canonical) path used for sameness tests and registered commands.
#pragma once

#include <string>

// Characters after the last "." of the file name; "" when it has none or ends with it.
std::string GetExtension(const std::string& path);
// Characters after the last separator; the whole text without one; "" when it ends with one.
std::string GetFileName(const std::string& path);
// Characters up to and including the last separator; "" when there is none.
std::string GetDirectory(const std::string& path);
// Canonical absolute path of an existing file or directory (a directory ends with "/"); "" when missing.
std::string GetShortPath(const std::string& path);
// A file name or path as the user reads it in messages and progress windows: each part between separators
// as it is when it is UTF-8, otherwise read as CP932 (a name carried over from Windows), never as "����".
std::string FileNameForDisplay(const std::string& path);

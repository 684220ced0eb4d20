// The FileVersion text of a Windows PE file (32- or 64-bit), read by our own bounds-checked walk of its
// resource directory, as GetFileVersionInfo and VerQueryValue give it on Windows.
#pragma once

#include <string>

namespace ranvet {

// The raw version resource (type 16, first name, first language) of the PE file at `path`;
// "" when the file is no regular PE file (a pipe is not waited for), has no version resource, or any offset or size in the way is out of bounds.
std::string ReadVersionResource(const std::string& path);

// The value "\StringFileInfo\<lang><codepage>\FileVersion" of a version resource, taken through the first
// "\VarFileInfo\Translation" entry, as UTF-8 cut to 255 characters; "" when any of these is missing.
std::string FileVersionFromResource(const std::string& resource);

// 32 for a PE32 image, 64 for a PE32+ image, 0 for anything that is no PE file.
int PeImageBits(const std::string& path);

// Both steps together: "" for anything that is not a PE file with such a text.
std::string ReadFileVersionText(const std::string& path);

}  // namespace ranvet

// Windows-style profile (INI) files: the module IniFileRelatedLibrary and the primitives beneath it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Reads `key` of `section` from the INI file at `path`; `def` when the file, section or key is missing.
// Section and key names compare without regard to letter case; the value is cut to 1023 bytes.
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& def);

// Writes `key`=`value` into `section`, keeping every other line. The file is written as UTF-8 beside
// itself and renamed into place. Returns false when the file could not be written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Writes several keys of one section in one replacement of the file, so that a cut never leaves some
// of them written and others not.
bool WriteProfileStrings(const std::string& path, const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& keyValues);

// While one lives on a thread, the reads of that thread take each file's lines from one reading of it
// (a program's start reads a dozen keys); a write through this module reads the file anew.
class ProfileReadScope {
public:
    ProfileReadScope();
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

}  // namespace platform

// Chooses the file and section for IniReadString/IniWriteString. Empty texts select the user's settings
// folder (UserSettingsDirectory) + "/" + program name + ".ini" and the program name as section.
void IniSetFile(const std::string& path, const std::string& section);
std::string IniReadString(const std::string& key, const std::string& def);
bool IniWriteString(const std::string& key, const std::string& value);
bool IniWriteStrings(const std::vector<std::pair<std::string, std::string>>& keyValues);
// The file chosen by the last IniSetFile.
std::string IniCurrentFile();

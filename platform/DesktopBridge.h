// The bridge from our file associations to the Linux desktop: our MIME types (shared-mime-info), desktop
// entries and thumbnailer entry in the user's data folder, and the default application per type (GIO).
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kHiyaboDesktopId = "hiyabo.desktop";
inline constexpr const char* kTavoDesktopId = "tavo.desktop";

inline constexpr const char* kSnackType = "application/x-postpet-snack";
inline constexpr const char* kVacuumPackType = "application/x-hiyabo-vacuum-pack";
inline constexpr const char* kImageSetType = "application/x-tavo-image-set";

// The desktop's type of an extension (without dot, any case): our own types for "pac", "paz" and "opf",
// the standard ones for "lzh" and "zip"; "" for any other.
std::string DesktopTypeOfExtension(const std::string& ext);

// Contents of the files we install; `programDir` holds hiyabo, tavo and hiyabo-thumbnailer.
std::string MimePackageXml();
std::string HiyaboDesktopEntry(const std::string& programDir);
std::string TavoDesktopEntry(const std::string& programDir);
std::string ThumbnailerEntry(const std::string& programDir);
// A program path as the start of an Exec line (quoted and escaped as desktop entries require; a path with "%"
// is started through env, so that GIO finds the program); "" for a path no desktop entry can hold (not UTF-8,
// control characters).
std::string ExecWord(const std::string& path);
// "" when desktop entries can name the programs of `programDir`; otherwise a Japanese message saying what
// cannot be written and why.
std::string DesktopFilesProblem(const std::string& programDir);

// Writes the MIME package, both desktop entries, the thumbnailer entry and (when the program folder has
// them) the program icons into the user's data folder, each only when it differs. Returns true when
// anything was written. Entries pointing at programs of another folder are replaced.
bool InstallDesktopFiles(const std::string& programDir);
// Removes everything InstallDesktopFiles wrote.
void RemoveDesktopFiles();
// Rebuilds the user's MIME and desktop databases (update-mime-database, update-desktop-database) when
// those tools are installed; waits for them.
void RefreshDesktopDatabases();

// GIO: the default application of a type as a desktop id ("" for none).
std::string DefaultApplicationOfType(const std::string& type);
// Makes `desktopId` the default of `type`; "" drops the user's choices for the type, so that the desktop's
// own default applies again. False when the application is unknown or the choice could not be saved.
bool SetDefaultApplicationOfType(const std::string& type, const std::string& desktopId);
// Gives a type back after `desktopId` was its default: takes `desktopId` out of the user's own choices for the
// type (its default and its added association in mimeapps.list) and leaves every other choice as it was (other
// added applications, removed ones, other types). `previous`, the default before, is the default again: it
// is written back when the user had chosen it (it is among their added applications) or when the desktop
// would not pick it by itself. False when the user's choices could not be read or written.
bool GiveBackTypeDefault(const std::string& type, const std::string& desktopId, const std::string& previous);
// The absolute path of the program a desktop application starts; "" when unknown.
std::string ApplicationExecutable(const std::string& desktopId);
// Opens `file` with a desktop application (no shell involved). False when it could not be started.
bool LaunchApplicationWithFile(const std::string& desktopId, const std::string& file);

}  // namespace platform

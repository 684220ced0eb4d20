// File associations of "pac", "lzh", "zip" and "paz" with this program: the extension keys and our own file
// types in the key store, bridged to the desktop (our MIME types, desktop entries, default application).
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr const char* kPreviousExecutableSetting = "PreviousExecutableSetting";
// Beside it: the desktop application that was the default of the extension's type before (a desktop id).
inline constexpr const char* kPreviousDesktopApplication = "PreviousDesktopApplication";

// The associations the user switches in the menu: extension, description, menu entry.
struct AssociationMenuRow {
    const char* Ext;
    const char* Description;
    const char* MenuName;
};
inline constexpr std::array<AssociationMenuRow, 3> kAssociationMenuRows = {{
    {"pac", "おやつファイル", "mnuAssociatePac"},
    {"lzh", "LHAアーカイブ", "mnuAssociateLzh"},
    {"zip", "ZIPアーカイブ", "mnuAssociateZip"},
}};
inline constexpr const char* kPazDescription = "真空パックファイル";

// Registers `program` as the handler of `ext` (type ext + "fileNkdo", command, icon) and makes this program
// the default application of the extension's desktop type, remembering the one before. Returns the type
// name that handled the extension before ("" for none). Already registered: the key store is left as it
// is, and only a desktop default taken by another program meanwhile is taken back.
std::string AssociateExtension(const std::string& ext, const std::string& program, const std::string& description,
                               bool takeOverIcon);
// Gives the extension back to the type (and desktop application) that had it before. Returns 1 when the
// extension was not registered to our type (nothing is changed), 0 when the registration was removed.
std::int16_t UnassociateExtension(const std::string& ext);
// Short path of the program that opens `ext` now according to the key store, or "".
std::string GetHandlerExecutable(const std::string& ext);
// Short path of the program that handled `ext` before this program registered itself, or "": the previous
// type's command, else the program of the previous desktop application. Start it with an argument list.
std::string GetPreviousHandlerExecutable(const std::string& ext);
// Opens `file` with the desktop application that was the default for `ext` before us (no shell involved).
// False when there was none or it could not be started.
bool OpenWithPreviousDesktopApplication(const std::string& ext, const std::string& file);
// True when the association store is usable (the menu entries are enabled).
bool FileAssociationsAvailable();

// The menu's check mark at startup: the key store names `own` as the handler and the desktop, too, opens
// the extension's type with this program.
bool AssociationInEffect(const std::string& ext, const std::string& own);
// A click on an association entry: the mark has just become `checked`. Checked registers the extension
// with its description, cleared removes the registration.
void AssociationMenuClicked(const std::string& ext, bool checked, const std::string& own);

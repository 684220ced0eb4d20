// File associations of "pac", "lzh", "zip" and "paz" with this program.
#pragma once

#include <string>

// Registers `program` as the handler of `ext`; returns the type name that handled it before ("" for none).
std::string AssociateExtension(const std::string& ext, const std::string& program, const std::string& description,
                               bool takeOverIcon);
// Short path of the program that opens `ext` now, or "".
std::string GetHandlerExecutable(const std::string& ext);
// Short path of the program that handled `ext` before this program registered itself, or "".
std::string GetPreviousHandlerExecutable(const std::string& ext);
// True once the association store is built; until then the association menu stays disabled.
bool FileAssociationsAvailable();

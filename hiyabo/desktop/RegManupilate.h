// The module RegManupilate: string values in the association key store, the registry's classes root here.
#pragma once

#include <cstddef>
#include <string>

#include "platform/KeyStore.h"

using RegRoot = platform::KeyRoot;
inline constexpr RegRoot HKEY_CLASSES_ROOT = platform::KeyRoot::ClassesRoot;

// Bytes a value may take when read, its ending NUL counted: paths here are longer than the 8.3 paths that
// a 255-byte buffer was made for, so the buffer is PATH_MAX large. A longer value reads as "".
inline constexpr std::size_t kRegReadBufferSize = 4096;

// The value `name` ("" = the default value) of root\subkey, or "" when the key or value cannot be read.
std::string RegReadString(RegRoot root, const std::string& subkey, const std::string& name);
// Creates or opens root\subkey and sets the value; the store's result code (0 on success).
long RegWriteString(RegRoot root, const std::string& subkey, const std::string& name, const std::string& text);
// Deletes root\parent\name with everything below it ("" = the root itself as parent); the result code.
long RegDeleteSubKey(RegRoot root, const std::string& parent, const std::string& name);
// "shell\<verb>\command" for a type: the verb is the default value of type\shell, or "open".
std::string GetOpenCommandSubKey(const std::string& type);

// The association key store: the stand-in for the registry root HKEY_CLASSES_ROOT, one small file per user.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Roots of the store; the programs only ever use the classes root.
enum class KeyRoot { ClassesRoot };

// Result codes of writes and deletes, numbered as the registry's.
inline constexpr long kKeyOk = 0;
inline constexpr long kKeyNotFound = 2;
inline constexpr long kKeyWriteFailed = 29;
inline constexpr long kKeyBadPath = 161;

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, otherwise ~/.local/share.
std::string UserDataHome();

// The file that holds a root's keys: <UserDataHome>/hiyabo/classes.keys.
std::string KeyStoreFile(KeyRoot root);

// Key paths are names joined by "\"; names compare without regard to ASCII letter case. "" is the root.
// A path with an empty name ("a\\b", "\a") names no key. The store file is read leniently: CR LF line
// ends, blank lines, comments and lines it does not understand are kept and written back. A file that is not
// a store of ours (no header line, over 1 MiB) or cannot be read at all (not a regular file, no access) holds
// no keys, and is never written over: a change moves a foreign file aside first (to "classes.keys.damaged")
// and fails on one it cannot read. A symbolic link at the store's place is followed, for reading and writing.

// "" when the store can be read as a whole or does not exist yet; otherwise a Japanese message that names the
// store file, why it cannot be read and what a change will do about it.
std::string KeyStoreProblem(KeyRoot root);

// True when the key exists.
bool KeyExists(KeyRoot root, const std::string& key);
// A value of a key ("" = its default value); nothing when the key or the value does not exist.
std::optional<std::string> ReadKeyValue(KeyRoot root, const std::string& key, const std::string& name);
// Creates the key (and the keys above it) when missing and sets the value. The store file is written
// beside itself (beside the file a link names), synced and renamed into place, keeping its permission bits.
long WriteKeyValue(KeyRoot root, const std::string& key, const std::string& name, const std::string& value);
// Deletes the key `name` under `parent` with everything below it.
long DeleteKeyTree(KeyRoot root, const std::string& parent, const std::string& name);

}  // namespace platform

// String values of the association key store.
#include "RegManupilate.h"

std::string RegReadString(RegRoot root, const std::string& subkey, const std::string& name) {
    auto value = platform::ReadKeyValue(root, subkey, name);
    if (!value || value->size() + 1 > kRegReadBufferSize) return "";
    return value->substr(0, value->find('\0'));  // the text up to its first NUL, as a C buffer holds it
}

long RegWriteString(RegRoot root, const std::string& subkey, const std::string& name, const std::string& text) {
    return platform::WriteKeyValue(root, subkey, name, text);
}

long RegDeleteSubKey(RegRoot root, const std::string& parent, const std::string& name) {
    return platform::DeleteKeyTree(root, parent, name);
}

std::string GetOpenCommandSubKey(const std::string& type) {
    std::string verb = RegReadString(HKEY_CLASSES_ROOT, type + "\\shell", "");
    if (verb.empty()) verb = "open";
    return "shell\\" + verb + "\\command";
}

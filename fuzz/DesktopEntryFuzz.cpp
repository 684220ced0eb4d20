// Exec lines of our desktop entries: any program path either is refused or comes back as the program GIO
// starts, after the key file's unescaping, "%%" and the Exec line's own quoting.
#include <glib.h>

#include <string>

#include "FuzzSupport.h"
#include "platform/DesktopBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string word = platform::ExecWord(path);
    if (word.empty()) return 0;
    if (word.find_first_of("\r\n") != std::string::npos) fuzz::Fail("an Exec line broken in two");
    const std::string entry = "[Desktop Entry]\nExec=" + word + " %f\n";
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr))
        fuzz::Fail("an entry the key file reader refuses");
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    if (!exec) fuzz::Fail("an Exec value that does not read");
    // Field codes first, as GIO does: "%%" is a "%", "%f" the file.
    std::string expanded;
    for (const char* p = exec; *p; ++p) {
        if (*p != '%') {
            expanded += *p;
            continue;
        }
        if (p[1] == '%') expanded += '%';
        else if (p[1] == 'f') expanded += "/the/file";
        else fuzz::Fail("a stray field code");
        ++p;
    }
    g_free(exec);
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) fuzz::Fail("an Exec line that does not parse");
    const int first = argc > 0 && std::string(argv[0]) == "env" && path != "env" ? 1 : 0;
    const bool same = argc == first + 2 && path == argv[first] && std::string(argv[first + 1]) == "/the/file";
    g_strfreev(argv);
    if (!same) fuzz::Fail("the Exec line names another program");
    return 0;
}

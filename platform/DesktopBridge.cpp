// Desktop bridge: files of ours under the user's data folder, the databases built from them, and GIO for
// the default application of a type (loaded at its first use).
#include "DesktopBridge.h"

// GIO's headers name a member "signals", which Qt's headers make a keyword: they come first.
#include "DesktopLibraries.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "Cp932.h"
#include "KeyStore.h"
#include "ProgramInfo.h"
#include "SafeFile.h"

namespace platform {
namespace {

struct ExtensionType {
    const char* ext;
    const char* type;
};
constexpr std::array<ExtensionType, 5> kExtensionTypes = {{{"pac", kSnackType},
                                                           {"paz", kVacuumPackType},
                                                           {"opf", kImageSetType},
                                                           {"lzh", "application/x-lha"},
                                                           {"zip", "application/zip"}}};

constexpr const char* kMimePackage = "mime/packages/hiyabo.xml";
constexpr const char* kThumbnailer = "thumbnailers/hiyabo.thumbnailer";
constexpr std::array<const char*, 2> kIconNames = {"hiyabo", "tavo"};

std::string DataPath(const std::string& relative) { return UserDataHome() + "/" + relative; }

// Writes `text` to `path` unless the file holds exactly that already. True when it wrote.
bool WriteIfDifferent(const std::string& path, const QByteArray& text) {
    QFile existing(QString::fromStdString(path));
    if (existing.open(QIODevice::ReadOnly) && existing.size() == text.size() && existing.readAll() == text)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(existing).absolutePath())) return false;
    return WriteFileSafely(path, text.toStdString()).empty();
}

bool WriteIfDifferent(const std::string& path, const std::string& text) {
    return WriteIfDifferent(path, QByteArray::fromStdString(text));
}

// Where an icon of ours lies in the program folder, and where it goes under the hicolor theme.
struct IconFile {
    std::string source;
    std::string target;
};
std::vector<IconFile> ProgramIcons(const std::string& programDir) {
    std::vector<IconFile> icons;
    for (const char* name : kIconNames) {
        for (const std::string& folder : {programDir + "/icons/", programDir + "/"}) {
            const std::string svg = folder + name + ".svg", png = folder + name + ".png";
            if (QFileInfo(QString::fromStdString(svg)).isFile()) {
                icons.push_back({svg, DataPath(std::string("icons/hicolor/scalable/apps/") + name + ".svg")});
                break;
            }
            QImageReader reader(QString::fromStdString(png));
            const QSize size = reader.size();
            if (size.isValid() && size.width() == size.height() && size.width() <= 1024) {
                const std::string side = std::to_string(size.width());
                icons.push_back({png, DataPath("icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png")});
                break;
            }
        }
    }
    return icons;
}

std::string DesktopEntry(const std::string& name, const std::string& nameJa, const std::string& comment,
                         const std::string& commentJa, const std::string& exec, const std::string& icon,
                         const std::string& types) {
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nName[ja]=" + nameJa +
           "\nComment=" + comment + "\nComment[ja]=" + commentJa + "\nExec=" + exec + " %f\nIcon=" + icon +
           "\nTerminal=false\nCategories=Utility;\nMimeType=" + types + "\n";
}

// Runs a tool without a shell and waits for its end, its output going nowhere. A plain spawn and wait
// rather than QProcess, whose machinery needs threads that a forked process does not have.
void RunToCompletion(const std::string& program, const std::string& argument) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return;
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::posix_spawn_file_actions_destroy(&actions);
}

// The user's own choices of applications per type, as GIO keeps them.
constexpr const char* kDefaultApplications = "Default Applications";
constexpr const char* kAddedAssociations = "Added Associations";
constexpr std::int64_t kMaxMimeAppsBytes = 1 << 20;

std::string UserMimeAppsList() { return std::string(g_get_user_config_dir()) + "/mimeapps.list"; }

// The application ids of a list value ("a.desktop;b.desktop;").
std::vector<std::string> ListValue(GKeyFile* file, const char* group, const std::string& type) {
    std::vector<std::string> ids;
    gsize length = 0;
    if (gchar** list = g_key_file_get_string_list(file, group, type.c_str(), &length, nullptr)) {
        for (gsize i = 0; i < length; ++i) ids.emplace_back(list[i]);
        g_strfreev(list);
    }
    return ids;
}

// Takes `id` out of the list value of `type` in `group` (the key goes when nothing is left); true when it was there.
bool RemoveFromList(GKeyFile* file, const char* group, const std::string& type, const std::string& id) {
    std::vector<std::string> ids = ListValue(file, group, type);
    const auto end = std::remove(ids.begin(), ids.end(), id);
    if (end == ids.end()) return false;
    ids.erase(end, ids.end());
    if (ids.empty()) {
        g_key_file_remove_key(file, group, type.c_str(), nullptr);
        return true;
    }
    std::vector<const gchar*> pointers;
    for (const std::string& kept : ids) pointers.push_back(kept.c_str());
    g_key_file_set_string_list(file, group, type.c_str(), pointers.data(), pointers.size());
    return true;
}

// GIO rereads the user's choices after its own writes only (or when a file monitor says so, some time later):
// resetting a type nobody has chosen anything for is a write that changes no choice and makes it read ours.
void RereadUserChoices() {
    if (const GioFunctions* gio = Gio()) gio->app_info_reset_type_associations("application/x-hiyabo-no-choices");
}

// GIO reads the user's folders once per process: a desktop entry installed later is found only by a
// fresh process. Installing before the first GIO call of the process keeps both views the same. An
// installed program's entries are the system's own: copies in the user's folder would outlive its removal.
void InstallBeforeFirstLookup() {
    if (RunsInstalled()) return;
    static std::set<std::string> done;
    const std::string home = UserDataHome();
    if (done.insert(home).second && InstallDesktopFiles(ProgramDirectory())) RefreshDesktopDatabases();
}

}  // namespace

std::string DesktopTypeOfExtension(const std::string& ext) {
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const ExtensionType& row : kExtensionTypes)
        if (lower == row.ext) return row.type;
    return "";
}

std::string MimePackageXml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <!-- A snack holds its 16 x 16 icon bitmap at byte 904. Snacks and proxy auto-config scripts share the
       extension: the snack's magic wins on real snacks (priority 80 outranks the glob); anything else, a script
       whose text looks like some other language included, goes to the script type, whose glob weighs more. -->
  <mime-type type="application/x-postpet-snack">
    <comment>PostPet snack</comment>
    <comment xml:lang="ja">おやつファイル</comment>
    <generic-icon name="application-x-executable"/>
    <magic priority="80">
      <match type="string" value="BM" offset="904">
        <match type="little32" value="40" offset="918">
          <match type="little32" value="16" offset="922"/>
        </match>
      </match>
    </magic>
    <glob pattern="*.pac" weight="45"/>
  </mime-type>
  <!-- Proxy auto-config scripts end in .pac too. Newer shared-mime-info defines this type itself; stating it
       here as well makes every system weigh both types, so that a script never opens as a snack. -->
  <mime-type type="application/x-ns-proxy-autoconfig">
    <comment>Proxy auto-config</comment>
    <sub-class-of type="application/javascript"/>
    <glob pattern="*.pac"/>
  </mime-type>
  <mime-type type="application/x-hiyabo-vacuum-pack">
    <comment>Hiyabo vacuum pack</comment>
    <comment xml:lang="ja">真空パックファイル</comment>
    <sub-class-of type="application/x-lha"/>
    <glob pattern="*.paz"/>
  </mime-type>
  <mime-type type="application/x-tavo-image-set">
    <comment>Tavo image set</comment>
    <comment xml:lang="ja">イメージセットファイル</comment>
    <glob pattern="*.opf"/>
  </mime-type>
</mime-info>
)";
}

std::string ExecWord(const std::string& path) {
    if (!IsValidUtf8(path)) return "";  // a desktop entry is UTF-8 text
    // Plain paths stay unquoted: some readers of Exec lines (xdg-mime among them) take the first word as it is.
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && c != 0x7f && std::string_view("\"'\\><~|&;$*?#()`%=").find(c) ==
                                                                   std::string_view::npos;
    });
    if (!path.empty() && plain) return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "";  // no way to say it on one line
        // Escaped for the Exec line, and the escaping backslash doubled once more for the key file.
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '\\') quoted += "\\\\\\";
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\"";
    // GIO looks the program up by its name as written, before "%%" becomes "%", and so would not find it:
    // env, found on every system, starts it instead.
    return path.find('%') == std::string::npos ? quoted : "env " + quoted;
}

std::string DesktopFilesProblem(const std::string& programDir) {
    if (!ExecWord(programDir + "/hiyabo").empty()) return "";
    const char* why = IsValidUtf8(programDir) ? "改行などの制御文字を含んでいます" : "UTF-8 ではない文字を含んでいます";
    return "プログラムのフォルダの名前をデスクトップのファイル (.desktop) に書けないため、デスクトップの関連付けは"
           "変更できません: " + programDir + " (" + why + ")";
}

std::string HiyaboDesktopEntry(const std::string& programDir) {
    const std::string exec = ExecWord(programDir + "/hiyabo");
    if (exec.empty()) return "";
    return DesktopEntry("Hiyabo", "ヒヤボ", "Keeps PostPet snacks fresh in a fridge",
                        "ポストペットのおやつの冷蔵庫", exec, "hiyabo",
                        std::string(kSnackType) + ";" + kVacuumPackType + ";");
}

std::string TavoDesktopEntry(const std::string& programDir) {
    const std::string exec = ExecWord(programDir + "/tavo");
    if (exec.empty()) return "";
    return DesktopEntry("Tavo", "Tavo", "Edits the image sets of snack icons", "おやつのアイコンのイメージセットを編集",
                        exec, "tavo", std::string(kImageSetType) + ";");
}

std::string ThumbnailerEntry(const std::string& programDir) {
    const std::string exec = ExecWord(programDir + "/hiyabo-thumbnailer");
    if (exec.empty()) return "";
    return "[Thumbnailer Entry]\nExec=" + exec + " -s %s %i %o\nMimeType=" + kSnackType + ";" + kImageSetType +
           ";\n";
}

bool InstallDesktopFiles(const std::string& programDir) {
    const std::string hiyabo = HiyaboDesktopEntry(programDir), tavo = TavoDesktopEntry(programDir);
    const std::string thumbnailer = ThumbnailerEntry(programDir);
    if (hiyabo.empty() || tavo.empty() || thumbnailer.empty()) return false;
    bool changed = WriteIfDifferent(DataPath(kMimePackage), MimePackageXml());
    changed |= WriteIfDifferent(DataPath(std::string("applications/") + kHiyaboDesktopId), hiyabo);
    changed |= WriteIfDifferent(DataPath(std::string("applications/") + kTavoDesktopId), tavo);
    changed |= WriteIfDifferent(DataPath(kThumbnailer), thumbnailer);
    for (const IconFile& icon : ProgramIcons(programDir)) {
        QFile source(QString::fromStdString(icon.source));
        if (source.size() <= (8 << 20) && source.open(QIODevice::ReadOnly))
            changed |= WriteIfDifferent(icon.target, source.readAll());
    }
    return changed;
}

void RemoveDesktopFiles() {
    std::error_code ec;
    for (const std::string& relative : {std::string(kMimePackage), std::string(kThumbnailer),
                                        std::string("applications/") + kHiyaboDesktopId,
                                        std::string("applications/") + kTavoDesktopId})
        std::filesystem::remove(DataPath(relative), ec);
    const std::filesystem::path hicolor = DataPath("icons/hicolor");
    for (const auto& size : std::filesystem::directory_iterator(hicolor, ec))
        for (const char* name : kIconNames)
            for (const char* suffix : {".png", ".svg"})
                std::filesystem::remove(size.path() / "apps" / (std::string(name) + suffix), ec);
}

void RefreshDesktopDatabases() {
    const std::pair<const char*, std::string> tools[] = {{"update-mime-database", DataPath("mime")},
                                                         {"update-desktop-database", DataPath("applications")}};
    for (const auto& [tool, folder] : tools) {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty() || !QFileInfo(QString::fromStdString(folder)).isDir()) continue;
        RunToCompletion(program.toStdString(), folder);
    }
}

std::string DefaultApplicationOfType(const std::string& type) {
    const GioFunctions* gio = Gio();
    if (type.empty() || !gio) return "";
    InstallBeforeFirstLookup();
    GAppInfo* info = gio->app_info_get_default_for_type(type.c_str(), FALSE);
    if (!info) return "";
    const char* id = gio->app_info_get_id(info);
    std::string result = id ? id : "";
    gio->object_unref(info);
    return result;
}

bool SetDefaultApplicationOfType(const std::string& type, const std::string& desktopId) {
    const GioFunctions* gio = Gio();
    if (type.empty() || !gio) return false;
    InstallBeforeFirstLookup();
    if (desktopId.empty()) {
        gio->app_info_reset_type_associations(type.c_str());
        return true;
    }
    GDesktopAppInfo* info = gio->desktop_app_info_new(desktopId.c_str());
    if (!info) return false;
    GError* error = nullptr;
    // A desktop entry's info is a GAppInfo (the interface GDesktopAppInfo implements).
    const bool ok = gio->app_info_set_as_default_for_type(reinterpret_cast<GAppInfo*>(info), type.c_str(), &error);
    if (error) g_error_free(error);
    gio->object_unref(info);
    return ok;
}

bool GiveBackTypeDefault(const std::string& type, const std::string& desktopId, const std::string& previous) {
    if (type.empty() || desktopId.empty()) return false;
    InstallBeforeFirstLookup();
    bool ok = true;
    const std::string path = UserMimeAppsList();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const std::optional<std::string> text = ReadRegularFile(path, kMaxMimeAppsBytes);
        GKeyFile* file = g_key_file_new();
        // A list we cannot read is left as it is: nothing of ours is taken out of it, nothing of the user's lost.
        ok = text && g_key_file_load_from_data(file, text->data(), text->size(),
                                               static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS |
                                                                          G_KEY_FILE_KEEP_TRANSLATIONS),
                                               nullptr);
        if (ok) {
            const bool wasDefault = RemoveFromList(file, kDefaultApplications, type, desktopId);
            const bool wasAdded = RemoveFromList(file, kAddedAssociations, type, desktopId);
            // The previous application is among the user's own choices: it was their default, and is again.
            const std::vector<std::string> added = ListValue(file, kAddedAssociations, type);
            if (wasDefault && !previous.empty() && previous != desktopId &&
                !g_key_file_has_key(file, kDefaultApplications, type.c_str(), nullptr) &&
                std::find(added.begin(), added.end(), previous) != added.end())
                g_key_file_set_string(file, kDefaultApplications, type.c_str(), previous.c_str());
            if (wasDefault || wasAdded) {
                gsize size = 0;
                gchar* data = g_key_file_to_data(file, &size, nullptr);
                ok = data && WriteFileSafely(path, std::string(data, size)).empty();
                g_free(data);
                RereadUserChoices();
            }
        }
        g_key_file_free(file);
    }
    // A previous default that was the desktop's own pick comes back by itself; any other is chosen again.
    if (ok && !previous.empty() && previous != desktopId && DefaultApplicationOfType(type) != previous)
        ok = SetDefaultApplicationOfType(type, previous);
    return ok;
}

std::string ApplicationExecutable(const std::string& desktopId) {
    const GioFunctions* gio = Gio();
    if (desktopId.empty() || !gio) return "";
    InstallBeforeFirstLookup();
    GDesktopAppInfo* info = gio->desktop_app_info_new(desktopId.c_str());
    if (!info) return "";
    std::string result;
    if (const char* executable = gio->app_info_get_executable(reinterpret_cast<GAppInfo*>(info))) {
        if (gchar* found = g_find_program_in_path(executable)) {
            result = found;
            g_free(found);
        }
    }
    gio->object_unref(info);
    return result;
}

bool LaunchApplicationWithFile(const std::string& desktopId, const std::string& file) {
    const GioFunctions* gio = Gio();
    if (desktopId.empty() || !gio) return false;
    InstallBeforeFirstLookup();
    GDesktopAppInfo* info = gio->desktop_app_info_new(desktopId.c_str());
    if (!info) return false;
    GFile* target = gio->file_new_for_path(file.c_str());
    GList* files = g_list_append(nullptr, target);
    GError* error = nullptr;
    const bool ok = gio->app_info_launch(reinterpret_cast<GAppInfo*>(info), files, nullptr, &error);
    if (error) g_error_free(error);
    g_list_free(files);
    gio->object_unref(target);
    gio->object_unref(info);
    return ok;
}

}  // namespace platform

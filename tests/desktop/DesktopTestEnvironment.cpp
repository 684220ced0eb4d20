// The private desktop of the desktop tests.
#include "DesktopTestEnvironment.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "common/FileRelatedLibrary.h"
#include "platform/DesktopBridge.h"
#include "platform/KeyStore.h"
#include "platform/ProgramInfo.h"

namespace fs = std::filesystem;

namespace {

void WriteExecutable(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

struct Holder {
    DesktopTestEnvironment env;
    Holder() {
        // The process id keeps test programs that run at the same time apart.
        env.root = fs::temp_directory_path() / ("hiyabo_desktop_" + std::to_string(::getpid()));
        // Ids are reused, so a folder left by a program that did not end normally may already have
        // this name.
        fs::remove_all(env.root);
        env.data = env.root / "data";
        env.config = env.root / "config";
        env.bin = env.root / "program_folder";  // xdg-mime cannot read a quoted Exec path
        for (const fs::path& p : {env.data / "applications", env.config, env.bin}) fs::create_directories(p);
        ::setenv("XDG_DATA_HOME", env.data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", env.config.c_str(), 1);
        // Does nothing when run, but it has to exist because a handler lookup returns only paths
        // of existing files.
        WriteExecutable(env.bin / "hiyabo", "#!/bin/sh\n");
        // The stand-in archiver writes down how many arguments it got, and each of them on a line.
        WriteExecutable(env.bin / "fakelha",
                        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        std::ofstream(env.data / "applications" / "fakelha.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake LHA\nExec=" << platform::ExecWord(env.bin / "fakelha")
            << " %f\nMimeType=application/x-lha;\n";
        platform::SetProgramInfoForTesting(env.bin.string(), "hiyabo");
        env.own = GetShortPath((env.bin / "hiyabo").string());
        env.fakeArchiver = GetShortPath((env.bin / "fakelha").string());
    }
    ~Holder() {
        // The error code version is used because an exception leaving a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(env.root, ec);
    }
};

}  // namespace

const DesktopTestEnvironment& TestDesktop() {
    static Holder holder;
    return holder.env;
}

void ResetAssociations() {
    // Makes sure the private folders are in place before any default application is changed below.
    TestDesktop();
    std::error_code ec;
    fs::remove(platform::KeyStoreFile(platform::KeyRoot::ClassesRoot), ec);
    for (const char* ext : {"pac", "paz", "opf", "lzh", "zip"})
        platform::SetDefaultApplicationOfType(platform::DesktopTypeOfExtension(ext), "");
}

std::string RunForOutput(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& desktop) {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    QProcess process;
    if (!desktop.empty()) {
        // Starts from the full current environment because the process gets exactly what is set
        // here; with the desktop name alone it would lose the search path and the private XDG
        // folders.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CURRENT_DESKTOP", QString::fromStdString(desktop));
        process.setProcessEnvironment(environment);
    }
    // Arguments go over as a list without a shell, so spaces and quotes in file names need no
    // escaping.
    process.start(QString::fromStdString(program), args);
    // A program that cannot be started or that takes longer than 60 seconds gives an empty result.
    if (!process.waitForFinished(60000)) return "";
    std::string out = process.readAllStandardOutput().toStdString();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

namespace {
// Before the first test: GIO must not see the user's own folders first.
struct EarlyDesktop : ::testing::Environment {
    void SetUp() override { TestDesktop(); }
};
// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest takes ownership of the object and deletes it.
const auto* const kEarlyDesktop = ::testing::AddGlobalTestEnvironment(new EarlyDesktop);
}  // namespace

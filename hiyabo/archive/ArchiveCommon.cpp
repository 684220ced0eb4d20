// Archive library binding: loading the two archiver libraries, kind detection and the command runner.
#include "ArchiveCommon.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "hiyabo/store/LongWork.h"
#include "platform/ProgramInfo.h"

namespace {

using CommandFunction = int (*)(void*, const char*, char*, unsigned int);
using VersionFunction = unsigned short (*)();
using CheckFunction = int (*)(const char*, int);
using ProgressFunction = int (*)(void* context, int done, int total);
using SetProgressFunction = void (*)(ProgressFunction, void* context);

// The C interface of one library, looked up by these names.
struct LibraryDescriptor {
    const char* fileName;
    const char* command;
    const char* version;
    const char* check;
};

constexpr LibraryDescriptor kLha{"libunlha32.so", "Unlha", "UnlhaGetVersion", "UnlhaCheckArchive"};
constexpr LibraryDescriptor kZip{"libunzip32.so", "UnZip", "UnZipGetVersion", "UnZipCheckArchive"};

// Loaded handles stay open for the rest of the run; a library that failed to load is tried again
// at its next use, so one installed later is picked up.
void* g_lhaHandle = nullptr;
void* g_zipHandle = nullptr;
// Guards the two handles: the start-up loads the libraries on a worker while the window may already ask.
std::mutex g_loading;

const LibraryDescriptor& Descriptor(ArchiverLibrary library) {
    return library == ArchiverLibrary::Lha ? kLha : kZip;
}

void*& Handle(ArchiverLibrary library) { return library == ArchiverLibrary::Lha ? g_lhaHandle : g_zipHandle; }

void* LoadArchiver(ArchiverLibrary library) {
    const std::lock_guard<std::mutex> lock(g_loading);
    void*& handle = Handle(library);
    if (handle == nullptr) {
        // Only the program directory is tried: a bare name would make dlopen search the system paths.
        std::string directory = platform::ProgramDirectory();
        if (directory.empty()) return nullptr;
        std::string path = directory + "/" + Descriptor(library).fileName;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return handle;
}

template <typename Function>
Function LookUp(ArchiverLibrary library, const char* name) {
    void* handle = LoadArchiver(library);
    if (handle == nullptr) return nullptr;
    return reinterpret_cast<Function>(dlsym(handle, name));
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::string Lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Bare LF becomes CR LF, then every run of CR shrinks to one, so CR LF text comes back unchanged.
std::string NormaliseLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    auto put = [&out](char c) {
        if (c == '\r' && !out.empty() && out.back() == '\r') return;
        out.push_back(c);
    };
    for (char c : text) {
        if (c == '\n') put('\r');
        put(c);
    }
    return out;
}

}  // namespace

std::uint16_t CallArchiverGetVersion(ArchiverLibrary library) {
    auto version = LookUp<VersionFunction>(library, Descriptor(library).version);
    return version == nullptr ? 0 : version();
}

int CallArchiverCheckArchive(ArchiverLibrary library, const std::string& fileName, int mode) {
    auto check = LookUp<CheckFunction>(library, Descriptor(library).check);
    return check == nullptr ? 0 : check(fileName.c_str(), mode);
}

namespace {

constexpr const char* kLhaSetProgress = "UnlhaSetProgress";

// Called from any of the library's threads, whose reports may cross: the count only grows.
int CountProgress(void* context, int done, int /*total*/) {
    auto* progress = static_cast<ArchiverProgress*>(context);
    int seen = progress->done;
    while (done > seen && !progress->done.compare_exchange_weak(seen, done)) {
    }
    return progress->stop ? 0 : 1;
}

}  // namespace

LhaProgressScope::LhaProgressScope(ArchiverProgress& progress)
    : set_(reinterpret_cast<void*>(LookUp<SetProgressFunction>(ArchiverLibrary::Lha, kLhaSetProgress))) {
    if (set_ != nullptr) reinterpret_cast<SetProgressFunction>(set_)(CountProgress, &progress);
}

LhaProgressScope::~LhaProgressScope() {
    if (set_ != nullptr) reinterpret_cast<SetProgressFunction>(set_)(nullptr, nullptr);
}

bool RunLibraryBesideWindows(ArchiverProgress& counter, const std::function<bool()>& turn,
                             const std::function<void()>& work) {
    return RunBesideWindows(turn, [&] {
        LhaProgressScope scope(counter);
        work();
    }, [&] { counter.stop = true; });
}

void RunLibraryBeforeWindows(const std::function<void()>& work) {
    ArchiverProgress counter;
    RunLibraryBesideWindows(counter, [] {
        CurrentDialogs().KeepWindowsTurning();
        return true;
    }, work);
}

void ResetArchiverLibrariesForTesting() {
    // The libraries stay mapped, as they would for the rest of a run; unloading one would orphan
    // what it keeps for its lifetime.
    const std::lock_guard<std::mutex> lock(g_loading);
    g_lhaHandle = nullptr;
    g_zipHandle = nullptr;
}

ArchiverFlags GetArchiverFlags() {
    ArchiverFlags flags = 0;
    if (CallArchiverGetVersion(ArchiverLibrary::Lha) != 0) flags = static_cast<ArchiverFlags>(flags + kArchiverLha);
    if (CallArchiverGetVersion(ArchiverLibrary::Zip) != 0) flags = static_cast<ArchiverFlags>(flags + kArchiverZip);
    return flags;
}

std::int16_t GetKindByExtension(const std::string& path) {
    if (!IsFile(path)) return 0;
    std::string extension = Lowercase(GetExtension(path));
    if (extension == "zip") return kExtensionZip;
    if (extension == "exe") return kExtensionExe;
    if (extension == "lzh") return kExtensionLzh;
    return 0;
}

std::int16_t GetArchiveKind(const std::string& path) {
    ArchiverFlags flags = GetArchiverFlags();
    if (!IsFile(path)) return 0;
    // The extension alone picks the library that is asked: an "lzh" never goes to the ZIP library.
    auto accepts = [&path](ArchiverLibrary library) {
        return CallArchiverCheckArchive(library, GetShortPath(path), 1) != 0;
    };
    switch (GetKindByExtension(path)) {
    case kExtensionLzh:
        return accepts(ArchiverLibrary::Lha) ? kArchiveLha : 0;
    case kExtensionZip:
        return accepts(ArchiverLibrary::Zip) ? kArchiveZip : 0;
    case kExtensionExe: {
        std::int16_t kind = 0;
        if ((flags & kArchiverLha) != 0 && accepts(ArchiverLibrary::Lha)) kind = kArchiveLha;
        if ((flags & kArchiverZip) != 0 && accepts(ArchiverLibrary::Zip)) kind = static_cast<std::int16_t>(kind + kArchiveZip);
        return kind;
    }
    default:
        return 0;
    }
}

std::string ToBackslashes(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c == '/') c = '\\';
    }
    return result;
}

namespace {

// Runs one command with an output buffer of `size` bytes; the raw text before its first NUL.
std::string RunWithBuffer(ArchiverLibrary library, void* window, const std::string& commandLine, unsigned int size) {
    auto command = LookUp<CommandFunction>(library, Descriptor(library).command);
    if (command == nullptr) return "";
    // Zeroed, so a library that writes nothing (or forgets its NUL) still leaves a bounded text.
    std::vector<char> buffer(size, '\0');
    command(window, commandLine.c_str(), buffer.data(), size);
    // Command lines and output are UTF-8 here, the system code page, so no conversion is needed.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// A listing line is never longer than this (a stored name, or the archive's path, and the columns).
constexpr unsigned int kLongestListingLine = 8192;
// The largest buffer a listing is given: room for hundreds of thousands of members.
constexpr unsigned int kLargestListingOutput = 64u << 20;

}  // namespace

std::string RunArchiverCommand(ArchiverLibrary library, void* window, const std::string& commandLine) {
    return NormaliseLineEnds(RunWithBuffer(library, window, commandLine, kArchiverOutputSize));
}

std::string RunListingCommand(ArchiverLibrary library, void* window, const std::string& commandLine,
                              std::size_t expectedSize) {
    unsigned int size = static_cast<unsigned int>(
        std::clamp<std::size_t>(expectedSize + 2 * kLongestListingLine, kArchiverOutputSize, kLargestListingOutput));
    std::string text = RunWithBuffer(library, window, commandLine, size);
    // The library cuts its output after the last whole line that fits: a text that came near the end of
    // the buffer may have lost members, so the listing is asked again with room enough.
    while (text.size() + kLongestListingLine >= size && size < kLargestListingOutput) {
        size = std::min(size * 64, kLargestListingOutput);
        text = RunWithBuffer(library, window, commandLine, size);
    }
    return NormaliseLineEnds(text);
}

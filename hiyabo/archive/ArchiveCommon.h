// Which archiver libraries are usable, what kind of archive a file is, and the command runner. Listing and
// extraction by archive kind are handed to the capsules in ArchiveCapsules.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Sum of kArchiverLha and kArchiverZip for the usable libraries.
using ArchiverFlags = std::int16_t;
constexpr ArchiverFlags kArchiverLha = 1;
constexpr ArchiverFlags kArchiverZip = 2;

// Extension kinds (GetKindByExtension): 0 = no file or another extension.
constexpr std::int16_t kExtensionLzh = 1;
constexpr std::int16_t kExtensionZip = 2;
constexpr std::int16_t kExtensionExe = 4;

// Archive kinds (GetArchiveKind): 0 = no file or no library accepts it; 3 = both accept it.
constexpr std::int16_t kArchiveLha = 1;
constexpr std::int16_t kArchiveZip = 2;

// One file named by an archive listing.
struct ArchiveEntry {
    std::string Dir;   // stored directory up to and including its last "\"; "" without one
    std::string Name;  // stored name after its last "\"
    std::int32_t Size = 0;
    std::int32_t Column2 = 0;
    std::string Column3;
    std::string Column4;
    std::string Column5;
    std::string Column6;
    std::string Column7;
    std::string Column8;
};

// The library a command goes to.
enum class ArchiverLibrary { Lha, Zip };

// The output buffer handed to a library command.
constexpr unsigned int kArchiverOutputSize = 30000;

ArchiverFlags GetArchiverFlags();
std::int16_t GetKindByExtension(const std::string& path);
std::int16_t GetArchiveKind(const std::string& path);
std::string ToBackslashes(const std::string& text);
// Runs one command line and returns the library's output with CR LF line ends; "" when the library
// cannot be loaded.
std::string RunArchiverCommand(ArchiverLibrary library, void* window, const std::string& commandLine);
// Runs a listing command ("v", "-l") like RunArchiverCommand, asking again with a larger buffer while
// the output comes near the buffer's end, so a long listing is never cut short. Only for listings:
// commands that change files must run once. A caller that can tell how long the text will be (`expectedSize`
// bytes) spares the library a second run of a long listing.
std::string RunListingCommand(ArchiverLibrary library, void* window, const std::string& commandLine,
                              std::size_t expectedSize = 0);
// About how many bytes a listing gives for each member (its name line and its column line).
constexpr std::size_t kListingBytesPerMember = 160;

// The calls into the libraries; a library or function that cannot be loaded gives 0.
std::uint16_t CallArchiverGetVersion(ArchiverLibrary library);
int CallArchiverCheckArchive(ArchiverLibrary library, const std::string& fileName, int mode);

// A library command's progress, shared between the thread that runs the command and the one that shows it.
struct ArchiverProgress {
    std::atomic<int> done{0};       // members the command has done so far
    std::atomic<bool> stop{false};  // set to make the command stop at its next member
};

// While it lives, the LHA library's commands on the calling thread count their members into `progress`
// and stop once `progress.stop` is set (an "a" then writes nothing). A library without progress reports
// leaves the count at 0 and runs its commands to their end.
class LhaProgressScope {
public:
    explicit LhaProgressScope(ArchiverProgress& progress);
    ~LhaProgressScope();
    LhaProgressScope(const LhaProgressScope&) = delete;
    LhaProgressScope& operator=(const LhaProgressScope&) = delete;

private:
    void* set_ = nullptr;  // the library's setter, or nullptr
};

// RunBesideWindows (LongWork.h) for the libraries' calls, which block: the LHA library's members are counted
// into `counter`, and once `turn` says false (a Cancel) the library is told to stop at its next member.
bool RunLibraryBesideWindows(ArchiverProgress& counter, const std::function<bool()>& turn,
                             const std::function<void()>& work);

// The same for a library call before its command has a progress window (a check, a listing): the windows
// keep turning through Dialogs::KeepWindowsTurning, and nothing cancels the call.
void RunLibraryBeforeWindows(const std::function<void()>& work);

// Forgets the loaded libraries (without unloading them) so that the next call loads them again from
// the program directory.
void ResetArchiverLibrariesForTesting();

// Shared by both archiver libraries: command lines, patterns, member names, output text, reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arc {

struct CommandLine {
    std::vector<std::string> words;   // every word, in order
    std::vector<bool> quoted;         // whether each word held a quoted part
};

// Splits a command line into words at blanks. Quotes group blanks into a word; a switch
// ("-x") ends where a quote opens, so `a -x"arc.lzh"` gives "a", "-x", "arc.lzh".
CommandLine ParseCommandLine(std::string_view line);

// Windows wildcard match ("*", "?"), ASCII case folded; "*.*" matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when the stored name (UTF-8, "/" or "\" separators) matches one of the patterns or the
// list is empty. A pattern without a separator is matched against the last part of the name.
bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view storedName);

// The part of a stored name after its last "/" or "\", when it is usable as a plain file name
// in the destination folder; nothing for "", ".", "..", drive letters and control characters.
std::optional<std::string> PlainFileName(std::string_view storedName);

// Copies text into a caller's buffer of `size` bytes, NUL-ended; a text too long is cut after its
// last whole line that fits (or at a character boundary when it has no line end there).
void CopyOutput(std::string_view text, char* output, unsigned size);

// Makes a folder path end in exactly one "/", accepting a trailing "\" as the caller's separator.
std::string AsFolder(std::string path);

// True when `path` names an existing folder.
bool IsFolder(const std::string& path);

// Takes the optional folder word after the archive out of `args` ("e" and "a"): a word ending in a
// separator or naming a folder. `folder` gets it as AsFolder gives it, or "./" without one.
void TakeFolder(std::vector<std::string>& args, std::string& folder);

// Text-encoding scope: libarchive names are converted into UTF-8 while one is alive.
class Utf8Scope {
public:
    Utf8Scope();
    ~Utf8Scope();
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;

private:
    void* locale_ = nullptr;
    void* previous_ = nullptr;
};

enum class ArchiveFormat { Lha, Zip };

struct MemberInfo {
    std::string name;           // stored name in UTF-8, separators as libarchive gives them
    std::int64_t size = -1;     // -1 when the archive does not state it
    std::time_t mtime = 0;
    bool regular = true;        // a plain file (not a folder or link)
    bool directory = false;
    unsigned mode = 0;
    bool nameOk = true;         // false when the stored name is not valid text ("?" stands for what is not)
};

// Walks an archive with libarchive. onMember returns true to read the member's data, which
// then arrives through onData in pieces; onDone reports whether the data read cleanly (CRC).
struct ReadHandlers {
    std::function<bool(const MemberInfo&)> onMember;
    std::function<bool(const void*, std::size_t)> onData;   // false stops the member
    std::function<void(const MemberInfo&, bool ok, const std::string& error)> onDone;
};

struct ReadResult {
    bool opened = false;      // the file is an archive of the format
    bool complete = false;    // every header was read to the end mark
    int members = 0;
    std::string error;
};

ReadResult ReadArchive(const std::string& path, ArchiveFormat format, const ReadHandlers& handlers);

// The body of the libraries' command functions: runs `run` on the command line with names in UTF-8,
// turns an escaping exception into a failure, and copies the output text into the caller's buffer.
int RunLibraryCommand(int (*run)(const char* commandLine, std::string& out), const char* commandLine,
                      char* output, unsigned outputSize);

// The body of the libraries' check functions: 1 when `fileName` is a complete archive of `format`
// (mode 2 and above also reads every member through its CRC), otherwise 0.
int CheckArchiveFile(const char* fileName, int mode, ArchiveFormat format);

// Largest member we accept; a header claiming more is treated as damaged.
constexpr std::int64_t kMaxMemberSize = std::int64_t{1} << 30;

// Writes `data` beside `target` and renames it into place; false with a reason on failure.
bool WriteFileBeside(const std::string& target, const void* data, std::size_t size, std::string& error);

// Writes `data` into a new file beside `target` (not yet renamed in); its path, or "" with a reason.
std::string WriteTempBeside(const std::string& target, const void* data, std::size_t size, std::string& error);

// Extraction shared by both libraries: matching regular members land flat in destDir, each
// written beside its name and renamed in only after a clean read. Returns 0 on success.
// With exactNames (the "-exact" switch) each pattern is one whole stored name ("/" and "\" alike),
// compared case for case and never as a wildcard, and only its first regular member is taken: a name
// asked for never brings in a member of another name or a later member of the same name.
int ExtractMembers(const std::string& archive, ArchiveFormat format, const std::string& destDir,
                   const std::vector<std::string>& patterns, std::string& out, bool exactNames = false);

// The switch that makes the extraction's patterns exact names.
inline constexpr const char* kExactNamesSwitch = "-exact";

// Runs `work` on the calling thread and on up to `threads` - 1 further threads, and returns when all
// have finished. A thread the system refuses to start is done without.
void RunOnThreads(unsigned threads, const std::function<void()>& work);

// Test seam: when set, called before each thread start; returning false makes that start fail the way
// a refused std::thread does (std::system_error).
void SetThreadStartCheck(std::function<bool()> check);

// A command's progress: the callback a caller sets on its thread before a command (the libraries'
// exported "SetProgress" functions), called with the members done and the total (0 while unknown) from
// any of the library's threads; it returns 0 to stop the command at its next member.
using ProgressProc = int (*)(void* context, int done, int total);
void SetThreadProgress(ProgressProc proc, void* context);

// The calling thread's progress callback, taken when a command starts; safe to share with the threads
// the command starts. Once the callback asked to stop, Report keeps returning false.
class CommandProgress {
public:
    CommandProgress();
    // Reports `done` of `total` members; false when the command should stop.
    bool Report(int done, int total);
    bool Stopped() const { return stopped_; }

private:
    ProgressProc proc_ = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> stopped_{false};
};

// Local date and time words for listings: "2026-12-16" and "07:34:10".
std::string DateWord(std::time_t t);
std::string TimeWord(std::time_t t);

}  // namespace arc

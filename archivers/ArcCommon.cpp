// Command-line words, wildcard patterns, safe member names, bounded output and archive reading.
#include "ArcCommon.h"

#include "platform/Cp932.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

namespace arc {

CommandLine ParseCommandLine(std::string_view line) {
    CommandLine cl;
    std::string word;
    bool inWord = false, inQuote = false, wasQuoted = false;
    auto finish = [&] {
        if (inWord) {
            cl.words.push_back(word);
            cl.quoted.push_back(wasQuoted);
        }
        word.clear();
        inWord = inQuote = wasQuoted = false;
    };
    for (char ch : line) {
        if (inQuote) {
            if (ch == '"')
                inQuote = false;
            else
                word.push_back(ch);
            continue;
        }
        if (ch == '"') {
            if (inWord && !wasQuoted && !word.empty() && word[0] == '-') finish();  // switch then quoted word
            inWord = inQuote = wasQuoted = true;
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            finish();
            continue;
        }
        inWord = true;
        word.push_back(ch);
    }
    finish();
    return cl;
}

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Match(std::string_view p, std::string_view s) {
    // Iterative glob with one backtrack point for the last "*".
    std::size_t pi = 0, si = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi] == '?' || Fold(p[pi]) == Fold(s[si]))) {
            if (p[pi] == '?') {  // one character, not one byte
                auto b = static_cast<unsigned char>(s[si]);
                std::size_t w = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
                si = std::min(s.size(), si + w);
            } else {
                ++si;
            }
            ++pi;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::string_view LastPart(std::string_view name) {
    std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;  // Windows reading: every name, with or without a dot
    return Match(pattern, name);
}

bool MatchesAnyPattern(const std::vector<std::string>& patterns, std::string_view storedName) {
    if (patterns.empty()) return true;
    std::string whole(storedName);
    for (char& c : whole)
        if (c == '\\') c = '/';
    for (const std::string& p : patterns) {
        if (p.find_first_of("/\\") == std::string::npos) {
            if (WildcardMatch(p, LastPart(storedName))) return true;
        } else {
            std::string pat = p;
            for (char& c : pat)
                if (c == '\\') c = '/';
            if (WildcardMatch(pat, whole)) return true;
        }
    }
    return false;
}

std::optional<std::string> PlainFileName(std::string_view storedName) {
    std::string_view last = LastPart(storedName);
    if (last.empty() || last == "." || last == ".." || last.size() > 255) return std::nullopt;
    for (unsigned char c : last)
        if (c < 0x20 || c == 0x7F || c == ':') return std::nullopt;
    return std::string(last);
}

void CopyOutput(std::string_view text, char* output, unsigned size) {
    if (!output || size == 0) return;
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    // A cut text ends after its last whole line (without that line's end), so a listing never ends in a
    // cut line whose words would be misread; a text without a line end is cut at a character boundary.
    std::size_t lineEnd = n < text.size() ? text.rfind('\n', n) : std::string_view::npos;
    if (lineEnd != std::string_view::npos) {
        n = lineEnd;
        if (n > 0 && text[n - 1] == '\r') --n;
    } else if (n < text.size()) {
        // Step back over a cut UTF-8 character.
        std::size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
        n = k;
    }
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
}

std::string AsFolder(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    path.push_back('/');
    return path;
}

namespace {

// One UTF-8 character-type locale for the library's lifetime; freed when the library is unloaded.
struct Utf8Locale {
    locale_t locale = nullptr;
    Utf8Locale() {
        locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!locale) locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    }
    ~Utf8Locale() {
        if (locale) freelocale(locale);
    }
};

}  // namespace

Utf8Scope::Utf8Scope() {
    static Utf8Locale utf8;
    if (utf8.locale) {
        locale_ = utf8.locale;
        previous_ = uselocale(utf8.locale);
    }
}

Utf8Scope::~Utf8Scope() {
    if (locale_) uselocale(static_cast<locale_t>(previous_));
}

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::string ArchiveError(archive* a) {
    const char* s = archive_error_string(a);
    return s ? s : "unknown error";
}

// CP932 bytes as UTF-8; what is not CP932 becomes "?" and clears `ok`.
std::string DecodeCp932Name(std::string raw, bool& ok) {
    ok = true;
    // A lead byte without a second byte stands alone, so the character after it is kept.
    for (std::size_t i = 0; i < raw.size();) {
        auto b = static_cast<unsigned char>(raw[i]);
        if (platform::Cp932CharLength(b) == 1) {
            ++i;
            continue;
        }
        auto t = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) {
            i += 2;
            continue;
        }
        raw[i++] = '?';
        ok = false;
    }
    std::string text = platform::FromCp932(raw);
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    for (std::size_t at; (at = text.find(kReplacement)) != std::string::npos;) {
        text.replace(at, kReplacement.size(), "?");
        ok = false;
    }
    return text;
}

// ZIP names are CP932 unless they are UTF-8 (flagged, or made on UTF-8 systems without the flag):
// CP932 text with non-ASCII characters practically never forms valid UTF-8.
std::string ZipNameOf(archive_entry* e, bool& ok) {
    const char* raw = archive_entry_pathname(e);
    std::string bytes = raw ? raw : "";
    ok = true;
    return platform::IsValidUtf8(bytes) ? bytes : DecodeCp932Name(bytes, ok);
}

// LHA names reach us as ISO-8859-1, one character per stored byte, so no name can fail to convert and
// stop the walk; they are turned back into their bytes and read as CP932 here. Level-0 names have had
// "\" turned into "/", also where it was the second byte of a double-byte character: "/" is never a
// second byte, so it is put back there.
std::string LhaNameOf(archive_entry* e, bool& ok) {
    const wchar_t* wide = archive_entry_pathname_w(e);
    std::string raw;
    for (; wide && *wide; ++wide) raw.push_back(*wide < 256 ? static_cast<char>(*wide) : '?');
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t w = platform::Cp932CharLength(static_cast<unsigned char>(raw[i]));
        if (w == 2 && i + 1 < raw.size() && raw[i + 1] == '/') raw[i + 1] = '\\';
        i += w;
    }
    return DecodeCp932Name(raw, ok);
}

}  // namespace

namespace {

using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Opens the archive for reading. LHA names come as ISO-8859-1 (libarchive cannot walk LHA names it has
// not converted) and LhaNameOf reads their bytes. ZIP names come as stored bytes, flagged UTF-8 names
// already as UTF-8 (the locale of this scope), and ZipNameOf decodes them.
ArchivePtr OpenArchive(const std::string& path, ArchiveFormat format, std::string& error) {
    ArchivePtr a(archive_read_new());
    if (!a) {
        error = "out of memory";
        return a;
    }
    if (format == ArchiveFormat::Lha) {
        archive_read_support_format_lha(a.get());
        archive_read_set_format_option(a.get(), "lha", "hdrcharset", "ISO-8859-1");
    } else {
        archive_read_support_format_zip_seekable(a.get());
    }
    if (archive_read_open_filename(a.get(), path.c_str(), 65536) != ARCHIVE_OK) {
        error = ArchiveError(a.get());
        a.reset();
    }
    return a;
}

}  // namespace

ReadResult ReadArchive(const std::string& path, ArchiveFormat format, const ReadHandlers& handlers) {
    ReadResult result;
    ArchivePtr a = OpenArchive(path, format, result.error);
    if (!a) return result;
    archive_entry* entry = nullptr;
    for (;;) {
        int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) {
            result.opened = true;
            result.complete = true;
            break;
        }
        if (r == ARCHIVE_FATAL || r == ARCHIVE_RETRY || r == ARCHIVE_FAILED) {
            result.error = ArchiveError(a.get());
            break;
        }
        result.opened = true;
        ++result.members;
        MemberInfo info;
        info.name = format == ArchiveFormat::Lha ? LhaNameOf(entry, info.nameOk) : ZipNameOf(entry, info.nameOk);
        info.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        info.mtime = archive_entry_mtime(entry);
        info.mode = archive_entry_perm(entry);
        info.regular = archive_entry_filetype(entry) == AE_IFREG;
        info.directory = archive_entry_filetype(entry) == AE_IFDIR;
        if (!handlers.onMember || !handlers.onMember(info)) continue;
        bool ok = true;
        std::string error;
        la_int64_t written = 0;
        for (;;) {
            const void* buf = nullptr;
            std::size_t len = 0;
            la_int64_t offset = 0;
            int d = archive_read_data_block(a.get(), &buf, &len, &offset);
            if (d == ARCHIVE_EOF) break;
            if (d != ARCHIVE_OK) {
                ok = false;
                error = ArchiveError(a.get());
                break;
            }
            if (offset != written || written + static_cast<la_int64_t>(len) > kMaxMemberSize ||
                (info.size >= 0 && written + static_cast<la_int64_t>(len) > info.size)) {
                ok = false;
                error = "data does not match the header";
                break;
            }
            written += static_cast<la_int64_t>(len);
            if (handlers.onData && !handlers.onData(buf, len)) {
                ok = false;
                error = "cannot write the file";
                break;
            }
        }
        if (ok && info.size >= 0 && written != info.size) {
            ok = false;
            error = "data is shorter than the header says";
        }
        if (handlers.onDone) handlers.onDone(info, ok, error);
    }
    return result;
}

namespace {

std::atomic<unsigned> tempCounter{0};

// Creates a new file in `folder` with a name nobody else uses; -1 on failure.
int CreateTemp(const std::string& folder, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + ".hiyabo-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++) + ".tmp";
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
}

}  // namespace

std::string WriteTempBeside(const std::string& target, const void* data, std::size_t size, std::string& error) {
    std::string temp;
    int fd = CreateTemp(FolderOf(target), temp);
    if (fd < 0) {
        error = std::strerror(errno);
        return "";
    }
    bool ok = WriteAll(fd, data, size);
    if (close(fd) != 0) ok = false;
    if (!ok) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return "";
    }
    return temp;
}

bool WriteFileBeside(const std::string& target, const void* data, std::size_t size, std::string& error) {
    std::string temp = WriteTempBeside(target, data, size, error);
    if (temp.empty()) return false;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

std::string WithSlashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

}  // namespace

int ExtractMembers(const std::string& archivePath, ArchiveFormat format, const std::string& destDir,
                   const std::vector<std::string>& patterns, std::string& out, bool exactNames) {
    // Exact names still to be taken; each leaves the set at its first regular member.
    std::set<std::string> exact;
    if (exactNames)
        for (const std::string& p : patterns) exact.insert(WithSlashes(p));
    std::string folder = AsFolder(destDir);
    // The folder is made when the first member is about to land, so an archive that cannot be read
    // leaves no new folders behind.
    enum class Folder { NotYet, Ready, Unusable } folderState = Folder::NotYet;
    auto prepareFolder = [&] {
        if (folderState != Folder::NotYet) return folderState == Folder::Ready;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        folderState = IsFolder(folder) ? Folder::Ready : Folder::Unusable;
        if (folderState == Folder::Unusable) out += "Cannot use the folder " + folder + "\n";
        return folderState == Folder::Ready;
    };
    int failures = 0, extracted = 0;
    int fd = -1;
    std::string temp, target;
    // Members land flat under their last name part, so two members may share one; the later one never
    // replaces what this command already wrote (it would not be the file that was listed and asked for).
    std::set<std::string> written;
    CommandProgress progress;
    ReadHandlers h;
    h.onMember = [&](const MemberInfo& m) {
        if (folderState == Folder::Unusable || progress.Stopped()) return false;
        if (exactNames) {
            if (m.directory || !m.regular || exact.erase(WithSlashes(m.name)) == 0) return false;
        } else if (!MatchesAnyPattern(patterns, m.name) || m.directory) {
            return false;
        }
        if (!m.regular) {
            out += "Skipped " + m.name + " (not a plain file)\n";
            return false;
        }
        std::optional<std::string> plain = PlainFileName(m.name);
        if (!plain || !m.nameOk) {
            out += "Skipped " + m.name + " (unusable name)\n";
            ++failures;
            return false;
        }
        if (m.size < 0 || m.size > kMaxMemberSize) {
            out += "Skipped " + m.name + " (implausible size)\n";
            ++failures;
            return false;
        }
        if (written.count(*plain)) {
            out += "Skipped " + m.name + " (a file named " + *plain + " was already extracted)\n";
            ++failures;
            return false;
        }
        if (!prepareFolder()) return false;
        target = folder + *plain;
        fd = CreateTemp(folder, temp);
        if (fd < 0) {
            out += "Cannot write " + target + ": " + std::strerror(errno) + "\n";
            ++failures;
            return false;
        }
        return true;
    };
    h.onData = [&](const void* data, std::size_t size) { return WriteAll(fd, data, size); };
    h.onDone = [&](const MemberInfo& m, bool ok, const std::string& error) {
        bool closed = close(fd) == 0;
        fd = -1;
        std::string why = error;
        if (ok && !closed) {
            ok = false;
            why = std::strerror(errno);
        }
        if (ok && rename(temp.c_str(), target.c_str()) != 0) {
            ok = false;
            why = std::strerror(errno);
        }
        if (!ok) {
            unlink(temp.c_str());
            out += "Failed " + m.name + " (" + why + ")\n";
            ++failures;
            return;
        }
        out += "Extracted " + m.name + "\n";
        written.insert(target.substr(folder.size()));
        progress.Report(++extracted, 0);
    };
    ReadResult r = ReadArchive(archivePath, format, h);
    if (fd >= 0) {  // reading stopped inside a member
        close(fd);
        unlink(temp.c_str());
    }
    if (!r.opened) {
        out += "Cannot read the archive " + archivePath + ": " + r.error + "\n";
        return 1;
    }
    if (folderState == Folder::Unusable) return 1;
    if (progress.Stopped()) {
        out += "Stopped after " + std::to_string(extracted) + " file(s)\n";
        return 1;
    }
    if (!r.complete) {
        out += "The archive is damaged: " + r.error + "\n";
        ++failures;
    }
    if (extracted == 0 && failures == 0) {  // like unzip: no matching member is a failed command
        out += "No file matches\n";
        return 1;
    }
    out += std::to_string(extracted) + " file(s) extracted";
    if (failures) out += ", " + std::to_string(failures) + " problem(s)";
    out += "\n";
    return failures ? 1 : 0;
}

namespace {

std::function<bool()>& ThreadStartCheck() {
    static std::function<bool()> check;
    return check;
}

}  // namespace

void SetThreadStartCheck(std::function<bool()> check) { ThreadStartCheck() = std::move(check); }

namespace {

// Per thread: each caller's thread runs its own commands.
thread_local ProgressProc t_progressProc = nullptr;
thread_local void* t_progressContext = nullptr;

}  // namespace

void SetThreadProgress(ProgressProc proc, void* context) {
    t_progressProc = proc;
    t_progressContext = context;
}

CommandProgress::CommandProgress() : proc_(t_progressProc), context_(t_progressContext) {}

bool CommandProgress::Report(int done, int total) {
    if (proc_ != nullptr && !stopped_ && proc_(context_, done, total) == 0) stopped_ = true;
    return !stopped_;
}

void RunOnThreads(unsigned threads, const std::function<void()>& work) {
    // The pool is sized first, so adding a thread never reallocates; a start that fails (or a thread
    // object that cannot be made) ends the starting, and the threads already running are joined below.
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads > 0 ? threads - 1 : 0);
        for (unsigned t = 1; t < threads; ++t) {
            if (ThreadStartCheck() && !ThreadStartCheck()())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            pool.emplace_back(work);
        }
    } catch (const std::exception&) {
        // Work with the threads that exist.
    }
    struct JoinAll {
        std::vector<std::thread>& pool;
        ~JoinAll() {
            for (std::thread& t : pool) t.join();
        }
    } joinAll{pool};
    work();
}

std::string DateWord(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string TimeWord(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

int RunLibraryCommand(int (*run)(const char*, std::string&), const char* commandLine, char* output,
                      unsigned outputSize) {
    Utf8Scope scope;
    std::string out;
    int result = 1;
    try {
        result = run(commandLine, out);
    } catch (const std::exception& e) {
        out += std::string("Error: ") + e.what() + "\n";
        result = 1;
    }
    CopyOutput(out, output, outputSize);
    return result;
}

int CheckArchiveFile(const char* fileName, int mode, ArchiveFormat format) {
    if (!fileName) return 0;
    Utf8Scope scope;
    try {
        ReadHandlers h;
        bool crcOk = true;
        if (mode >= 2) {  // full check: read every member's data through its CRC
            h.onMember = [](const MemberInfo& m) { return m.regular; };
            h.onDone = [&](const MemberInfo&, bool ok, const std::string&) { crcOk = crcOk && ok; };
        }
        ReadResult r = ReadArchive(fileName, format, h);
        return (r.opened && r.complete && crcOk) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

bool IsFolder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TakeFolder(std::vector<std::string>& args, std::string& folder) {
    folder = "./";
    if (args.size() < 2) return;
    const std::string& w = args[1];
    if (!w.empty() && (w.back() == '/' || w.back() == '\\' || IsFolder(w))) {
        folder = AsFolder(w);
        args.erase(args.begin() + 1);
    }
}

}  // namespace arc

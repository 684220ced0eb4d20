// Bounds-checked PE resource reader: every offset and size taken from the file is checked against the
// file (and its section) before it is read, and the tree is walked at its fixed depth of three levels,
// so malformed files give "" instead of an over-read or a loop.
#include "PeVersion.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace ranvet {
namespace {

constexpr std::uint16_t kVersionResourceType = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint64_t kMaxVersionResource = 0xFFFF;  // wLength of the root block is 16 bits
constexpr int kMaxVersionChars = 255;

std::uint16_t Le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(s, at)) | (static_cast<std::uint32_t>(Le16(s, at + 2)) << 16);
}

class PeFile {
public:
    // Only a regular file is read; it is opened without blocking, so that a pipe gives "" at once.
    explicit PeFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~PeFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PeFile(const PeFile&) = delete;
    PeFile& operator=(const PeFile&) = delete;

    // Reads exactly `length` bytes at `offset`; false when they do not all lie inside the file.
    bool ReadAt(std::uint64_t offset, std::uint64_t length, std::string& out) {
        if (offset > size_ || length > size_ - offset) return false;
        out.assign(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, out.data() + done, static_cast<std::size_t>(length) - done,
                                      static_cast<off_t>(offset + done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Finds the section holding `length` bytes at `rva` and reads them from its raw data.
    bool ReadRva(std::uint64_t rva, std::uint64_t length, std::string& out) {
        for (const Section& s : sections_) {
            const std::uint64_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
            const std::uint64_t inside = rva - s.virtualAddress;
            if (inside > s.rawSize || length > s.rawSize - inside) return false;
            return ReadAt(s.rawOffset + inside, length, out);
        }
        return false;
    }

    // Reads the headers; false for anything that is not a PE image with a resource directory.
    bool ReadHeaders(std::uint64_t& resourceRva) {
        int bits = 0;
        return ReadHeaders(resourceRva, bits) && resourceRva != 0;
    }

    // Reads the headers and tells a PE32 image (32) from a PE32+ image (64); false for anything that is no
    // PE image. `resourceRva` is 0 when the image has no resource directory.
    bool ReadHeaders(std::uint64_t& resourceRva, int& bits) {
        std::string b;
        if (!ReadAt(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return false;
        const std::uint64_t pe = Le32(b, 0x3C);
        if (!ReadAt(pe, 24, b) || b.compare(0, 4, std::string("PE\0\0", 4)) != 0) return false;
        const std::uint16_t sectionCount = Le16(b, 6);
        const std::uint16_t optionalSize = Le16(b, 20);
        const std::uint64_t optional = pe + 24;
        std::string opt;
        if (!ReadAt(optional, optionalSize, opt) || optionalSize < 2) return false;
        std::size_t countAt = 0;
        switch (Le16(opt, 0)) {
            case 0x10B: countAt = 92; bits = 32; break;   // PE32
            case 0x20B: countAt = 108; bits = 64; break;  // PE32+
            default: return false;
        }
        const std::size_t directories = countAt + 4;
        const std::size_t resourceEntry = directories + 2 * 8;
        resourceRva = 0;
        if (opt.size() < resourceEntry + 8 || Le32(opt, countAt) < 3 || Le32(opt, resourceEntry + 4) == 0) return true;
        resourceRva = Le32(opt, resourceEntry);
        if (resourceRva == 0) return true;

        std::string table;
        if (!ReadAt(optional + optionalSize, std::uint64_t{40} * sectionCount, table)) return false;
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t at = i * 40;
            sections_.push_back({Le32(table, at + 8), Le32(table, at + 12), Le32(table, at + 16),
                                 Le32(table, at + 20)});
        }
        return true;
    }

private:
    struct Section {
        std::uint64_t virtualSize, virtualAddress, rawSize, rawOffset;
    };
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<Section> sections_;
};

// One level of the resource tree: the entry with `id` (or the first entry when `id` is 0), whose
// offset must (`wantSubdirectory`) or must not point to a further directory. Offsets are relative to
// the tree's root.
bool FindEntry(PeFile& pe, std::uint64_t root, std::uint32_t directory, std::uint16_t id, bool wantSubdirectory,
               std::uint32_t& offset) {
    std::string head;
    if (!pe.ReadRva(root + directory, 16, head)) return false;
    const std::uint32_t count = std::uint32_t{Le16(head, 12)} + Le16(head, 14);
    std::string entries;
    if (count == 0 || !pe.ReadRva(root + directory + 16, std::uint64_t{8} * count, entries)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t name = Le32(entries, i * 8);
        const std::uint32_t target = Le32(entries, i * 8 + 4);
        if (id != 0 && name != id) continue;  // named entries carry the high bit and never match an id
        if (((target & kSubdirectoryFlag) != 0) != wantSubdirectory) return false;
        offset = target & ~kSubdirectoryFlag;
        return true;
    }
    return false;
}

// A block of the version resource: wLength, wValueLength, wType, a NUL-ended UTF-16 key, the value
// and the child blocks, each part aligned to 4 bytes.
struct Block {
    std::size_t end = 0;
    std::u16string key;
    std::size_t valueStart = 0;
    std::size_t valueBytes = 0;
    std::size_t childStart = 0;
};

std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

bool ParseBlock(const std::string& data, std::size_t at, std::size_t limit, Block& block) {
    if (at > limit || limit - at < 6) return false;
    const std::size_t length = Le16(data, at);
    if (length < 6 || length > limit - at) return false;
    block.end = at + length;
    const std::size_t valueLength = Le16(data, at + 2);
    const bool text = Le16(data, at + 4) == 1;
    block.key.clear();
    std::size_t p = at + 6;
    bool ended = false;
    while (p + 2 <= block.end) {
        const char16_t c = Le16(data, p);
        p += 2;
        if (c == 0) {
            ended = true;
            break;
        }
        block.key.push_back(c);
    }
    if (!ended) return false;
    block.valueStart = Align4(p) < block.end ? Align4(p) : block.end;
    block.valueBytes = text ? valueLength * 2 : valueLength;
    if (block.valueBytes > block.end - block.valueStart) block.valueBytes = block.end - block.valueStart;
    const std::size_t children = Align4(block.valueStart + block.valueBytes);
    block.childStart = children < block.end ? children : block.end;
    return true;
}

bool KeyIs(const std::u16string& key, const char* ascii) {
    std::size_t i = 0;
    for (; ascii[i] != '\0'; ++i) {
        if (i >= key.size()) return false;
        char16_t a = key[i];
        char16_t b = static_cast<unsigned char>(ascii[i]);
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        if (a != b) return false;
    }
    return i == key.size();
}

// The child of `parent` named `key` (letter case ignored, as VerQueryValue does).
bool FindChild(const std::string& data, const Block& parent, const char* key, Block& child) {
    std::size_t p = parent.childStart;
    while (p < parent.end && ParseBlock(data, p, parent.end, child)) {
        if (KeyIs(child.key, key)) return true;
        p = Align4(child.end);
    }
    return false;
}

}  // namespace

std::string ReadVersionResource(const std::string& path) {
    PeFile pe(path);
    std::uint64_t root = 0;
    if (!pe.ReadHeaders(root)) return "";
    std::uint32_t names = 0, languages = 0, leaf = 0;
    if (!FindEntry(pe, root, 0, kVersionResourceType, true, names)) return "";
    if (!FindEntry(pe, root, names, 0, true, languages)) return "";
    if (!FindEntry(pe, root, languages, 0, false, leaf)) return "";
    std::string entry;
    if (!pe.ReadRva(root + leaf, 16, entry)) return "";
    std::uint64_t size = Le32(entry, 4);
    if (size > kMaxVersionResource) size = kMaxVersionResource;
    std::string data;
    if (!pe.ReadRva(Le32(entry, 0), size, data)) return "";
    return data;
}

std::string FileVersionFromResource(const std::string& resource) {
    Block root, files, translation, strings, table, value;
    if (!ParseBlock(resource, 0, resource.size(), root)) return "";
    if (!FindChild(resource, root, "VarFileInfo", files) || !FindChild(resource, files, "Translation", translation))
        return "";
    if (translation.valueBytes < 4) return "";
    const std::uint16_t language = Le16(resource, translation.valueStart);
    const std::uint16_t codePage = Le16(resource, translation.valueStart + 2);
    const std::string tableName =
        QString::asprintf("%04X%04X", unsigned{language}, unsigned{codePage}).toStdString();
    if (!FindChild(resource, root, "StringFileInfo", strings) ||
        !FindChild(resource, strings, tableName.c_str(), table) || !FindChild(resource, table, "FileVersion", value))
        return "";
    // The text runs to its NUL or the block's end; some tools count wValueLength in bytes, so it is not trusted.
    std::u16string text;
    if (value.valueBytes > 0) {
        for (std::size_t p = value.valueStart; p + 2 <= value.end; p += 2) {
            const char16_t c = Le16(resource, p);
            if (c == 0) break;
            text.push_back(c);
        }
    }
    QString result = QString::fromStdU16String(text);
    if (result.size() > kMaxVersionChars) {
        result.truncate(kMaxVersionChars);
        if (result.back().isHighSurrogate()) result.chop(1);
    }
    return result.toStdString();
}

int PeImageBits(const std::string& path) {
    PeFile pe(path);
    std::uint64_t resourceRva = 0;
    int bits = 0;
    return pe.ReadHeaders(resourceRva, bits) ? bits : 0;
}

std::string ReadFileVersionText(const std::string& path) { return FileVersionFromResource(ReadVersionResource(path)); }

}  // namespace ranvet

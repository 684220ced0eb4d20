// Reading and writing the snack file's header record and title block in place.
#include "OyatuFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Cp932.h"
#include "platform/SafeFile.h"

namespace {

// `length` bytes from `offset` of an open file; what the file does not hold stays 0.
std::vector<std::uint8_t> ReadPaddedAt(int fd, std::int64_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes(length, 0);
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n <= 0) break;  // end of file or an error: the rest stays 0
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Opens a regular file for reading, `name` taken relative to the folder `directoryFd` (AT_FDCWD: the
// current directory, or an absolute path); -1 when it is missing or not a regular file. *size gets its size.
int OpenRegularAt(int directoryFd, const char* name, std::int64_t* size) {
    // Non-blocking, so that a pipe or device named like a snack is refused instead of waited on.
    int fd = ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (size) *size = static_cast<std::int64_t>(st.st_size);
    return fd;
}

int OpenRegular(const std::string& path, std::int64_t* size) { return OpenRegularAt(AT_FDCWD, path.c_str(), size); }

// `length` bytes from `offset` of the file at `path`; what the file does not hold stays 0.
std::vector<std::uint8_t> ReadPadded(const std::string& path, std::int64_t offset, std::size_t length) {
    int fd = OpenRegular(path, nullptr);
    if (fd < 0) return std::vector<std::uint8_t>(length, 0);
    auto bytes = ReadPaddedAt(fd, offset, length);
    ::close(fd);
    return bytes;
}

std::string DecodeTitle(const std::vector<std::uint8_t>& block) {
    std::size_t length = block[0];
    std::string text(reinterpret_cast<const char*>(block.data() + 1), length);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return platform::FromCp932(platform::CutCp932(text, text.size()).bytes);
}

// Writes `bytes` at `offset` of an existing file without truncating it.
std::string WriteInPlace(const std::string& path, std::int64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "見つかりません: " + path;
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) return "書き込めません: " + path + " (" + platform::SystemReasonText(errno) + ")";
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) return "書き込みに失敗しました: " + path;
    return "";
}

std::int16_t Get16(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// The record from its 20 bytes.
OyatuHeader DecodeHeader(const std::uint8_t* b) {
    OyatuHeader h;
    h.NumbersLeft = Get16(b, 0);
    h.LimitDays = Get16(b, 2);
    std::memcpy(h.Unknown1.data(), b + 4, h.Unknown1.size());
    h.OpenYear = Get16(b, 8);
    h.OpenMonth = Get16(b, 10);
    h.OpenDay = Get16(b, 12);
    std::memcpy(h.Unknown2.data(), b + 14, h.Unknown2.size());
    return h;
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    b[at] = static_cast<std::uint8_t>(u & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace

std::int64_t OyatuFileSize(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(n);
}

OyatuHeader ReadOyatuHeader(const std::string& path) {
    return DecodeHeader(ReadPadded(path, kOyatuHeaderOffset, kOyatuHeaderSize).data());
}

std::string WriteOyatuHeader(const std::string& path, const OyatuHeader& header) {
    std::vector<std::uint8_t> b(kOyatuHeaderSize, 0);
    Put16(b, 0, header.NumbersLeft);
    Put16(b, 2, header.LimitDays);
    std::memcpy(b.data() + 4, header.Unknown1.data(), header.Unknown1.size());
    Put16(b, 8, header.OpenYear);
    Put16(b, 10, header.OpenMonth);
    Put16(b, 12, header.OpenDay);
    std::memcpy(b.data() + 14, header.Unknown2.data(), header.Unknown2.size());
    return WriteInPlace(path, kOyatuHeaderOffset, b);
}

std::string ReadOyatuTitle(const std::string& path) {
    return DecodeTitle(ReadPadded(path, kOyatuTitleOffset, kOyatuTitleBlockSize));
}

std::string ReadOyatuTitleAndSize(const std::string& path, std::int64_t& size) {
    return ReadOyatuTitleAndSizeAt(AT_FDCWD, path, size);
}

std::string ReadOyatuTitleAndSizeAt(int directoryFd, const std::string& name, std::int64_t& size) {
    size = -1;
    int fd = OpenRegularAt(directoryFd, name.c_str(), &size);
    if (fd < 0) return "";
    std::string title = DecodeTitle(ReadPaddedAt(fd, kOyatuTitleOffset, kOyatuTitleBlockSize));
    ::close(fd);
    return title;
}

OyatuListFields ReadOyatuListFieldsAt(int directoryFd, const std::string& name) {
    OyatuListFields fields;
    int fd = OpenRegularAt(directoryFd, name.c_str(), &fields.Size);
    if (fd < 0) return fields;
    if (fields.Size >= kOyatuMaxFileSize) {
        ::close(fd);
        return fields;
    }
    // The title block and the record lie between byte 32 and byte 900: one read takes both.
    std::vector<std::uint8_t> bytes =
        ReadPaddedAt(fd, kOyatuTitleOffset, kOyatuHeaderOffset + kOyatuHeaderSize - kOyatuTitleOffset);
    ::close(fd);
    fields.Title = DecodeTitle(bytes);
    fields.Header = DecodeHeader(bytes.data() + (kOyatuHeaderOffset - kOyatuTitleOffset));
    return fields;
}

std::vector<std::uint8_t> ReadOyatuIconPair(const std::string& path) {
    std::int64_t size = -1;
    int fd = OpenRegular(path, &size);
    if (fd < 0) return {};
    std::vector<std::uint8_t> pair;
    if (size > kOyatuIconOffset && size < kOyatuMaxFileSize)
        pair = ReadPaddedAt(fd, kOyatuIconOffset, static_cast<std::size_t>(size - kOyatuIconOffset));
    ::close(fd);
    return pair;
}

std::string WriteOyatuTitle(const std::string& path, const std::string& title) {
    std::string bytes = platform::ToCp932(title);
    if (bytes.size() > static_cast<std::size_t>(kOyatuTitleMaxBytes)) bytes.resize(kOyatuTitleMaxBytes);
    auto block = ReadPadded(path, kOyatuTitleOffset, kOyatuTitleBlockSize);
    block[0] = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(block.data() + 1, bytes.data(), bytes.size());
    return WriteInPlace(path, kOyatuTitleOffset, block);
}

std::int16_t EncodeMakerValue(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

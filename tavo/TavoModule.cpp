// The editor's bitmap test and mask maker; every size is checked against the file before it is read.
#include "TavoModule.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramInfo.h"

namespace {

constexpr std::int32_t kIconFileSize = 1334;  // headers, 256-entry palette, 16 x 16 pixel bytes
constexpr std::int32_t kIconPixelsAt = 1078;
constexpr std::int64_t kMaskPixelsAt = 62;
constexpr std::int64_t kMaskPixelBytes = 64;  // 16 rows of 4 bytes

// Exactly `length` bytes at `offset` of a regular file, or false when the file does not hold them.
bool ReadExactly(const std::string& path, std::int64_t offset, std::int64_t length, std::vector<std::uint8_t>& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    if (ec || offset < 0 || length < 0 || offset > size || length > size - offset) return false;
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<std::size_t>(length), 0);
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    return in.gcount() == static_cast<std::streamsize>(length);
}

}  // namespace

std::string NullPicturePath() { return platform::ProgramDirectory() + "/null.bin"; }
std::string NullMaskPath() { return platform::ProgramDirectory() + "/nullmask.bin"; }

bool IsIcon16x256(const std::string& path, std::int32_t offset) {
    // GetBitmapFileSize is 0 when the announced bitmap does not lie inside the file.
    return GetBitmapHeight(path, offset) == 16 && GetBitmapWidth(path, offset) == 16 &&
           GetBitmapBitCount(path, offset) == 8 && GetBitmapFileSize(path, offset) >= kIconFileSize;
}

std::string MakeMaskFile(const std::string& picturePath, const std::string& maskPath, std::int32_t pictureOffset) {
    std::vector<std::uint8_t> picture;
    if (!IsIcon16x256(picturePath, pictureOffset) || !ReadExactly(picturePath, pictureOffset, kIconFileSize, picture))
        return "16×16 256色のビットマップではありません: " + picturePath;
    const std::string templatePath = NullMaskPath();
    std::vector<std::uint8_t> mask;
    std::error_code ec;
    const auto templateSize = static_cast<std::int64_t>(std::filesystem::file_size(templatePath, ec));
    if (ec || templateSize < kMaskPixelsAt + kMaskPixelBytes || templateSize > 4096 ||
        !ReadExactly(templatePath, 0, templateSize, mask))
        return "読み込めません: " + templatePath;

    for (int p = 0; p < 256; ++p) {
        if (picture[static_cast<std::size_t>(kIconPixelsAt + p)] != 255) continue;
        const auto byte = static_cast<std::size_t>(kMaskPixelsAt + (p / 16) * 4 + (p / 8) % 2);
        mask[byte] = static_cast<std::uint8_t>(mask[byte] | (1u << (7 - p % 8)));
    }

    std::ofstream out(maskPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mask.data()), static_cast<std::streamsize>(mask.size()));
    out.close();
    if (!out) return "書き込めません: " + maskPath;
    return "";
}

bool ClaimSingleInstance(platform::InstanceLock& lock) {
    if (lock.TryLock()) return true;
    ShowMessage(kSecondInstanceMessage, kTavoTitle, MsgIcon::Exclamation);
    return false;
}

// Copy beside the target and rename in; checked deletes and directory creation.
#include "SafeFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace platform {
namespace {

std::function<bool(const std::string&, const std::string&)> g_fault;

bool Fails(const char* operation, const std::string& path) { return g_fault && g_fault(operation, path); }

std::string ReadAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !in.bad();
    return bytes;
}

std::string TempNameBeside(const std::string& target) {
    static std::mt19937 rng(std::random_device{}());
    std::filesystem::path p(target);
    return (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(rng() % 1000000) + ".part"))
        .string();
}

}  // namespace

std::string CopyFileSafely(const std::string& source, const std::string& target,
                           const std::function<std::string(const std::string&)>& beforeRename) {
    namespace fs = std::filesystem;
    if (SameFile(source, target)) return "コピー元とコピー先が同じファイルです: " + target;
    bool ok = false;
    const std::string bytes = ReadAll(source, ok);
    if (!ok) return "読み込めません: " + source;

    const std::string temp = TempNameBeside(target);
    auto fail = [&](const std::string& why) {
        std::error_code ec;
        fs::remove(temp, ec);
        return why;
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("書き込めません: " + target + " (" + std::strerror(errno) + ")");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out || Fails("write", target)) return fail("書き込みに失敗しました: " + target);
    }
    bool readBack = false;
    if (ReadAll(temp, readBack) != bytes || !readBack) return fail("書き込んだ内容が一致しません: " + target);
    if (beforeRename) {
        std::string why = beforeRename(temp);
        if (!why.empty()) return fail(why);
    }
    std::error_code ec;
    if (Fails("rename", target)) return fail("置き換えられません: " + target);
    fs::rename(temp, target, ec);
    if (ec) return fail("置き換えられません: " + target + " (" + ec.message() + ")");
    return "";
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

std::string RemoveFile(const std::string& path, bool missingIsError) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return missingIsError ? "見つかりません: " + path : "";
    if (Fails("remove", path)) return "削除できません: " + path;
    if (!fs::remove(path, ec) || ec) return "削除できません: " + path + (ec ? " (" + ec.message() + ")" : "");
    return "";
}

std::string CreateDirectoryLevel(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "";
    if (Fails("mkdir", path)) return "フォルダを作成できません: " + path;
    fs::create_directory(path, ec);
    if (ec || !fs::is_directory(path)) return "フォルダを作成できません: " + path + (ec ? " (" + ec.message() + ")" : "");
    return "";
}

void SetFileFaultForTesting(std::function<bool(const std::string&, const std::string&)> hook) {
    g_fault = std::move(hook);
}

}  // namespace platform

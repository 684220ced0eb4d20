// Drives of another kind for tests: a tiny memory drive that fills up, an exFAT drive that ignores letter case.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Mounting needs root; where it cannot be had, Mount* says why, so that the test can skip with the reason.
// Everything is mounted in a mount namespace of the test program alone and unmounted when the object goes.
class TestDrive {
public:
    TestDrive() = default;
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;
    ~TestDrive() { Unmount(); }

    // A memory drive (tmpfs) of `bytes` at `where`. "" or why not.
    std::string MountMemory(const std::filesystem::path& where, std::size_t bytes) {
        if (!OwnMountNamespace()) return "no mount namespace of its own for this test (mounting needs root)";
        std::filesystem::create_directories(where);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("tmpfs cannot be mounted: ") + std::strerror(errno);
        where_ = where;
        return "";
    }

    // An exFAT drive at `where`, made in an image file beside it and mounted through a loop device and FUSE
    // (exfatprogs, exfat-fuse). "" or why not.
    std::string MountExfat(const std::filesystem::path& where) {
        if (!OwnMountNamespace()) return "no mount namespace of its own for this test (mounting needs root)";
        std::filesystem::create_directories(where);
        const std::string image = where.string() + ".img";
        if (Run("truncate -s 8M '" + image + "'") != 0) return "no image file";
        if (Run("mkfs.exfat '" + image + "'") != 0) return "mkfs.exfat (exfatprogs) is not installed or failed";
        loop_ = Output("losetup -f --show '" + image + "'");
        if (loop_.empty()) return "no loop device";
        if (Run("mount.exfat-fuse " + loop_ + " '" + where.string() + "'") != 0)
            return "mount.exfat-fuse (exfat-fuse) is not installed or FUSE is not available";
        where_ = where;
        return "";
    }

    void Unmount() {
        if (!where_.empty()) ::umount2(where_.c_str(), MNT_DETACH);
        where_.clear();
        // A loop device still held by the FUSE daemon is freed when the daemon lets go of it.
        if (!loop_.empty()) Run("losetup -d " + loop_);
        loop_.clear();
    }

private:
    static bool OwnMountNamespace() {
        static const bool own =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return own;
    }
    static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
    static std::string Output(const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            std::array<char, 256> buffer{};
            while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) out += buffer.data();
            ::pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    std::filesystem::path where_;
    std::string loop_;
};

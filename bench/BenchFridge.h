// A fridge over a fresh temporary folder for the benchmark programs, and numbered snacks to fill it.
// Include from a program built with HIYABO_BIN_DIR_DEFAULT (the program directory with the libraries).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/SampleSnacks.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Rooms.h"
#include "platform/ProgramInfo.h"

inline void EmptyFolder(const std::filesystem::path& dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

// Snacks "snack0000.pac" … of varied servings, periods and icons; with storedDates their ".osd" files too.
inline void WriteSnacks(const std::filesystem::path& dir, int count, bool storedDates) {
    for (int i = 0; i < count; ++i) {
        OyatuHeader h;
        h.NumbersLeft = static_cast<std::int16_t>(1 + i % 5);
        h.LimitDays = static_cast<std::int16_t>(10 + i % 30);
        char name[32];
        std::snprintf(name, sizeof name, "snack%04d", i);
        WriteSnackFile((dir / (std::string(name) + ".pac")).string(), "おやつ " + std::to_string(i), h,
                       i % SampleIconCount());
        if (storedDates) std::ofstream(dir / (std::string(name) + ".osd"), std::ios::binary) << 36526 + i << "\r\n";
    }
}

// Points the program directory at the built libraries and AppSettings at a shelf and a fridge (room 0
// current) in a new folder "hiyabo-bench-<name>-<pid>" of the temporary folder, which it returns.
inline std::filesystem::path SetUpBenchFridge(const std::string& name) {
    namespace fs = std::filesystem;
    const char* env = std::getenv("HIYABO_BIN_DIR");
    platform::SetProgramInfoForTesting(env != nullptr && *env != '\0' ? env : HIYABO_BIN_DIR_DEFAULT, "hiyabo");
    const fs::path root = fs::temp_directory_path() / ("hiyabo-bench-" + name + "-" + std::to_string(::getpid()));
    EmptyFolder(root);
    AppSettings.PostPetOyatuDir = (root / "shelf").string();
    AppSettings.OyatuDir = (root / "fridge").string();
    fs::create_directories(root / "shelf");
    fs::create_directories(root / "fridge");
    AppSettings.CurrentRoomNumber = 0;
    AppSettings.CurrentRoomDir = GetRoomDir(0);
    return root;
}

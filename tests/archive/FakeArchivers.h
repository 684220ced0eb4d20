// Test fixture that points the archive binding at stand-in libraries in a temporary program folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// One recorded call of a stand-in library.
struct FakeCall {
    std::string function;  // "Unlha", "UnlhaCheckArchive", "UnZip", "UnZipCheckArchive"
    std::string number;    // buffer size of a command, mode of a check
    std::string window;    // the window handle as printed by %p
    std::string text;      // command line or file name
};

enum FakeLibrary : unsigned { kFakeNone = 0, kFakeLha = 1, kFakeZip = 2, kFakeLhaWithoutVersion = 4 };

class FakeArchiverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the chosen stand-ins (a sum of FakeLibrary values) into the program folder.
    void Install(unsigned libraries);
    // tag is "Unlha" or "UnZip".
    void SetOutput(const std::string& tag, const std::string& bytes);
    void SetVersion(const std::string& tag, int version);
    void SetAccepts(const std::string& tag, bool accepts);
    std::vector<FakeCall> Calls(const std::string& tag);
    // A file in the work folder with some content; returns its path.
    std::string MakeFile(const std::string& relative);

    std::filesystem::path root_;
    std::filesystem::path program_;
    std::filesystem::path control_;
    std::filesystem::path work_;
};

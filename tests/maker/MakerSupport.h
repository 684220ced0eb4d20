// A program directory with our data files, a fridge and a shelf in a temporary folder, the dialogs
// scripted and the maker's lasting values reset: the ground of every maker and picker test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/DataFiles.h"
#include "hiyabo/maker/OyatuMakeForm.h"
#include "hiyabo/maker/OyatuMakeImageForm.h"
#include "hiyabo/store/Oyatuload.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempDir.h"

// Gives each maker test its own temporary tree: the data files go to bin, while fridge/Room0,
// shelf and made are the places where snacks are stored or written. SetUp points the shared
// settings at that tree, resets the form statics that outlive a window, fixes today's date and
// routes dialogs to a script; TearDown takes the global hooks out again. The path and reading
// helpers let a test compare whole files byte for byte.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MakerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // A fatal failure here ends SetUp early and GoogleTest skips the test body, but TearDown
        // still runs.
        ASSERT_EQ(WriteDataFiles(programDir.string()), "");
        platform::SetProgramInfoForTesting(programDir.string(), "hiyabo");
        std::filesystem::create_directories(root / "fridge" / "Room0");
        std::filesystem::create_directories(root / "shelf");
        std::filesystem::create_directories(root / "made");
        AppSettings = HiyaboSettings{};
        AppSettings.PostPetOyatuDir = (root / "shelf").string();
        AppSettings.OyatuDir = (root / "fridge").string();
        AppSettings.CurrentRoomDir = (root / "fridge" / "Room0").string();
        AppSettings.OyatuPictureFile = (programDir / kDefaultImageSetFile).string();
        // These are statics, so a result or picture chosen in one test would otherwise still be
        // set in the next.
        OyatuMakeForm::RetVal = 0;
        OyatuMakeForm::PictureNumber = 0;
        OyatuMakeImageForm::SelectedPicture = 0;
        SetTodayForTesting(DateSerial(2001, 2, 1));
        SetCurrentDialogs(&dialogs);
    }
    void TearDown() override {
        // The global pointer leads to a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
        platform::SetFileFaultForTesting({});
        platform::SetProgramInfoForTesting("", "");
    }
    std::filesystem::path Made(const std::string& name) const { return root / "made" / name; }
    std::filesystem::path Room0(const std::string& name) const { return root / "fridge" / "Room0" / name; }
    std::string Template() const { return ReadAll(programDir / kTemplateSnackFile); }

    TempDir temp{"maker"};
    // Members are initialised in declaration order: root reads temp and programDir reads root, so
    // the three must stay in this sequence.
    std::filesystem::path root = temp.path();
    std::filesystem::path programDir = root / "bin";
    ScriptedDialogs dialogs;
};

// Screenshots go to $HIYABO_SHOTS_DIR when it is set (to be looked at), nowhere otherwise.
inline void SaveShot(QWidget& window, const char* name) {
    const char* dir = std::getenv("HIYABO_SHOTS_DIR");
    if (dir && *dir) window.grab().save(QString::fromStdString(std::string(dir) + "/" + name));
}

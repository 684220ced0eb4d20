// The fixture of the command sweeps: a fridge world, "today" pinned, dialogs scripted, and one call that
// sweeps a command with the checks every command shares.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "common/DateSerial.h"
#include "common/Dialogs.h"
#include "data/SampleSnacks.h"
#include "hiyabo/archive/ArchiveCommon.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/PostPetMonitor.h"
#include "hiyabo/store/Recovery.h"
#include "hiyabo/store/StoredDate.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"
#include "tests/crash/CrashSweep.h"
#include "tests/crash/FridgeWorld.h"
#include "tests/support/TempDir.h"

namespace crashworld {

inline constexpr int kToday = 36950;  // 2001-02-28

class CommandSweep : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentDialogs(&dialogs);
        SetTodayForTesting(kToday);
        PostPetRunning = false;
        world.Reset();
        ResetArchiverLibrariesForTesting();
        GetArchiverFlags();  // loaded once here, before the children fork
    }
    void TearDown() override {
        SetCurrentDialogs(nullptr);
        ClearTodayForTesting();
        platform::SetProgramInfoForTesting("", "");
        ResetArchiverLibrariesForTesting();
    }

    // A snack with its own title and icon; opened `openedDaysAgo` days before today when not negative.
    static void Snack(const fs::path& path, const std::string& title, int openedDaysAgo = -1) {
        OyatuHeader h;
        h.NumbersLeft = 3;
        h.LimitDays = 30;
        if (openedDaysAgo >= 0) {
            const CalendarDate opened = SerialToDate(kToday - openedDaysAgo);
            h.OpenYear = static_cast<std::int16_t>(opened.Year);
            h.OpenMonth = static_cast<std::int16_t>(opened.Month);
            h.OpenDay = static_cast<std::int16_t>(opened.Day);
        }
        ASSERT_EQ(WriteSnackFile(path.string(), title, h, static_cast<int>(title.size() % 4)), "");
    }
    // A room snack stored `daysAgo` days before today, with its stored-date file.
    static void StoredSnack(const fs::path& path, const std::string& title, int daysAgo) {
        Snack(path, title, daysAgo + 2);
        SetTodayForTesting(kToday - daysAgo);
        WriteStoredDate(path.string());
        SetTodayForTesting(kToday);
    }

    // Sweeps `command` over the world `fill` makes (fill also scripts the dialogs); `adjust` may refine
    // the expectation. Checks after each cut and after the restart, and the power-loss order.
    crash::SweepResult Sweep(const std::string& name, const std::function<void()>& fill,
                             const std::function<void()>& command,
                             const std::function<void(Expectation&)>& adjust = {},
                             const std::function<void(const crash::Cut&)>& afterRestart = {}) {
        auto prepare = [&] {
            world.Reset();
            dialogs = ScriptedDialogs{};
            SetCurrentDialogs(&dialogs);
            fill();
        };
        Expectation e;
        prepare();
        e.before = world.Snapshot();
        command();
        e.after = world.Snapshot();
        if (adjust) adjust(e);

        crash::Sweep sweep;
        sweep.name = name;
        sweep.prepare = prepare;
        sweep.command = command;
        sweep.afterCut = [&](const crash::Cut&) { CheckNothingLostOrPartial(world, e); };
        sweep.restart = [&] { RecoverAtStartup(); };
        sweep.afterRestart = [&](const crash::Cut& cut) {
            SCOPED_TRACE("after the restart");
            CheckNothingLostOrPartial(world, e);
            EXPECT_EQ(world.WorkFilesLeft(), std::vector<std::string>{});
            if (afterRestart) afterRestart(cut);
        };
        crash::SweepResult result = crash::RunSweep(sweep);
        EXPECT_TRUE(result.completed);
        EXPECT_GT(result.cutPoints, 0);
        EXPECT_EQ(crash::PowerLossProblems(result.steps), std::vector<std::string>{}) << name;
        return result;
    }

    TempDir temp{"sweep"};
    World world{temp.path() / "w"};
    ScriptedDialogs dialogs;
};

}  // namespace crashworld

// Wine prefixes and the PostPets in them, found in a made-up home: the environment's prefix, ~/.wine and the
// folders of the Wine front ends, the prefix above a file, and how a find is named. No wine is needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hiyabo/store/PostPetSearch.h"
#include "platform/WinePrefix.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using platform::WineEnvironment;
using platform::WinePrefixPlace;

namespace {

constexpr const char* kPostPetFolder = "So-net/PostPet for Windows ver. 2.0";

class WinePrefixTest : public ::testing::Test {
protected:
    // A folder that looks like a prefix: drive_c, and the registry file wine writes.
    std::string Prefix(const std::string& relative) {
        fs::create_directories(home / relative / "drive_c/windows");
        std::ofstream(home / relative / "system.reg") << "WINE REGISTRY Version 2\n";
        return (home / relative).string();
    }
    // A PostPet program `name` in `folder` below the prefix's drive_c; its folder.
    std::string Install(const std::string& prefix, const std::string& folder, const std::string& name = "postpet20.exe") {
        const fs::path dir = fs::path(prefix) / "drive_c" / folder;
        fs::create_directories(dir / "おやつ");
        std::ofstream(dir / name) << "MZ";
        return dir.string();
    }
    WineEnvironment Environment(const std::string& winePrefix = "") const { return {home.string(), winePrefix, ""}; }

    TempDir temp{"wineprefix"};
    fs::path home = temp / "home";
};

}  // namespace

TEST_F(WinePrefixTest, TheEnvironmentsPrefixThenWineThenEachFrontEndsFolderOneLevelDeep) {
    const std::string own = Prefix("elsewhere/own");
    const std::string wine = Prefix(".wine");
    const std::string bottle = Prefix(".local/share/bottles/bottles/ポスペ");
    const std::string flatpakBottle = Prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/PostPet");
    const std::string lutris = Prefix("Games/postpet");
    const std::string playOnLinux = Prefix(".PlayOnLinux/wineprefix/PostPet");
    const std::string crossOver = Prefix(".cxoffice/PostPet");
    const std::string winetricks = Prefix(".local/share/wineprefixes/postpet");
    // Not prefixes: no drive_c, or a prefix one level too deep for the search.
    fs::create_directories(home / "Games/saves/data");
    Prefix("Games/steam/pfx");
    fs::create_directories(home / ".local/share/bottles/bottles/empty");

    const std::vector<WinePrefixPlace> expected = {
        {own, "Wine"},           {wine, "Wine"},        {bottle, "Bottles"},   {flatpakBottle, "Bottles"},
        {lutris, "Lutris"},      {playOnLinux, "PlayOnLinux"}, {crossOver, "CrossOver"}, {winetricks, "winetricks"},
    };
    EXPECT_EQ(platform::ListWinePrefixes(Environment(own)), expected);
    // Without $WINEPREFIX wine's own is ~/.wine, listed once.
    EXPECT_EQ(platform::ListWinePrefixes(Environment()),
              std::vector<WinePrefixPlace>(expected.begin() + 1, expected.end()));
}

TEST_F(WinePrefixTest, EachPrefixIsListedOnceAndTheSearchStaysBounded) {
    const std::string wine = Prefix(".wine");
    fs::create_directories(home / "Games");
    fs::create_directory_symlink(wine, home / "Games/link-to-wine");
    // $WINEPREFIX naming ~/.wine (with a trailing slash), and a link to it among Lutris's games: one entry.
    EXPECT_EQ(platform::ListWinePrefixes(Environment(wine + "/")), (std::vector<WinePrefixPlace>{{wine, "Wine"}}));

    // A front end's folder crowded with prefixes gives the first ones by name, no more than the bound.
    for (std::size_t i = 0; i < platform::kMaxPrefixesPerPlace + 6; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "game%03zu", i);
        Prefix(std::string(".PlayOnLinux/wineprefix/") + name);
    }
    const auto places = platform::ListWinePrefixes(Environment());
    ASSERT_EQ(places.size(), 1 + platform::kMaxPrefixesPerPlace);
    EXPECT_EQ(places[1].path, (home / ".PlayOnLinux/wineprefix/game000").string());
    EXPECT_EQ(places.back().path, (home / ".PlayOnLinux/wineprefix/game063").string());

    // $XDG_DATA_HOME moves the front ends that keep their prefixes there.
    const std::string data = (temp / "data").string();
    const std::string moved = (temp / "data/bottles/bottles/b").string();
    fs::create_directories(moved + "/drive_c");
    Prefix(".local/share/bottles/bottles/ignored");
    const auto withDataHome = platform::ListWinePrefixes({home.string(), "", data});
    EXPECT_EQ(withDataHome[1], (WinePrefixPlace{moved, "Bottles"}));
    for (const WinePrefixPlace& place : withDataHome) EXPECT_EQ(place.path.find("ignored"), std::string::npos);

    // No home and no $WINEPREFIX: nothing to look at, and no relative folder is taken for one.
    EXPECT_TRUE(platform::ListWinePrefixes({"", "", ""}).empty());
    EXPECT_EQ(platform::DefaultWinePrefix({"", "", ""}), "");
    EXPECT_EQ(platform::DefaultWinePrefix({"/home/u/", "", ""}), "/home/u/.wine");
    EXPECT_EQ(platform::DefaultWinePrefix({"/home/u", "/srv/pfx/", ""}), "/srv/pfx");
}

TEST_F(WinePrefixTest, TheNearestFolderAboveAFileThatHoldsDriveCAndItsRegistry) {
    const std::string outer = Prefix("outer");
    const std::string inner = Prefix("outer/drive_c/users/me/inner");
    fs::create_directories(home / "outer/drive_c/nested/drive_c");  // drive_c without a registry: no prefix
    const std::string postPet = Install(outer, std::string("Program Files (x86)/") + kPostPetFolder);
    struct Case {
        std::string path;
        std::string prefix;
    };
    for (const Case& c : {
             Case{postPet + "/postpet20.exe", outer},
             Case{postPet + "/../../So-net/x.exe", outer},
             Case{inner + "/drive_c/Program Files/a.exe", inner},
             Case{(home / "outer/drive_c/nested/drive_c/a.exe").string(), outer},
             Case{(home / "outer/system.reg").string(), outer},
             Case{(home / "elsewhere/a.exe").string(), ""},
             Case{"/a.exe", ""},
             Case{"", ""},
         })
        EXPECT_EQ(platform::WinePrefixOf(c.path), c.prefix) << c.path;
}

TEST_F(WinePrefixTest, PostPetIsFoundOneOrTwoFoldersBelowEitherProgramFilesFolder) {
    const std::string wine = Prefix(".wine");
    const std::string bottle = Prefix(".local/share/bottles/bottles/ポスペ");
    const std::string lutris = Prefix("Games/postpet");
    fs::create_directories(wine + "/drive_c/Program Files/Common Files/System");
    const std::string inX86 = Install(wine, std::string("Program Files (x86)/") + kPostPetFolder);
    const std::string inBottle = Install(bottle, "Program Files/PostPet", "PostPet20.EXE");
    // Out of reach or not PostPet: three levels down, a folder named like the program, another program.
    Install(lutris, "Program Files/a/b/c");
    fs::create_directories(lutris + "/drive_c/Program Files (x86)/So-net/postpet20.exe");
    Install(lutris, "Program Files (x86)/Other", "post.exe");
    Install(lutris, "PostPet");  // outside the program-files folders

    const std::vector<PostPetInstall> expected = {
        {wine, "Wine", inX86, "postpet20.exe"},
        {bottle, "Bottles", inBottle, "PostPet20.EXE"},
    };
    EXPECT_EQ(FindPostPetInstalls(Environment()), expected);
    EXPECT_TRUE(FindPostPetInstalls({(temp / "nobody").string(), "", ""}).empty());
}

TEST_F(WinePrefixTest, AFindIsNamedByItsKeeperItsPrefixAndItsWindowsFolder) {
    const std::string h = home.string();
    struct Case {
        PostPetInstall install;
        std::string place;
    };
    for (const Case& c : {
             Case{{h + "/.wine", "Wine", h + "/.wine/drive_c/Program Files (x86)/So-net/PostPet for Windows ver. 2.0",
                   "postpet20.exe"},
                  "Wine: ~/.wine  C:\\Program Files (x86)\\So-net\\PostPet for Windows ver. 2.0"},
             Case{{h + "/.local/share/bottles/bottles/ポスペ", "Bottles",
                   h + "/.local/share/bottles/bottles/ポスペ/drive_c/Program Files/PostPet", "PostPet20.EXE"},
                  "Bottles: ~/.local/share/bottles/bottles/ポスペ  C:\\Program Files\\PostPet"},
             Case{{"/srv/wine", "Wine", "/srv/wine/drive_c/PostPet", "postpet20.exe"}, "Wine: /srv/wine  C:\\PostPet"},
             Case{{h + "x/.wine", "Wine", h + "x/.wine/drive_c/P", "p.exe"}, "Wine: " + h + "x/.wine  C:\\P"},
         })
        EXPECT_EQ(PostPetInstallPlace(c.install, h), c.place);
}

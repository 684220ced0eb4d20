// PostPet installed under Wine: where a first start finds it, and how a find is named to the user.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/WinePrefix.h"

// One PostPet found in a Wine prefix.
struct PostPetInstall {
    std::string Prefix;   // the prefix that holds it
    std::string Keeper;   // who keeps the prefix: "Wine", or the front end ("Bottles", "Lutris", ...)
    std::string Dir;      // PostPet's folder
    std::string Program;  // the name of its program in Dir
    bool operator==(const PostPetInstall&) const = default;
};

// The most folders looked at below one program-files folder: a crowded prefix costs no more than this.
inline constexpr std::size_t kMaxFoldersPerProgramFiles = 512;

// PostPet in each prefix of ListWinePrefixes, in that order: every folder one or two levels below the
// prefix's program-files folders that holds a PostPet program (as the options dialog's OK finds it), in
// name order.
std::vector<PostPetInstall> FindPostPetInstalls(const platform::WineEnvironment& environment);

// Where an install was found, for the options dialog: keeper, prefix (`home` shown as "~") and the folder
// as Windows names it, "Bottles: ~/.local/share/bottles/bottles/ポスペ  C:\Program Files (x86)\So-net\…".
std::string PostPetInstallPlace(const PostPetInstall& install, const std::string& home);

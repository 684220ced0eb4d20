// The start-up decisions of the fridge that need no window: second instance, setup check, command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Oyatuload.h"
#include "PostPetSearch.h"

inline constexpr const char* kAppTitle = "ヒヤボ";

// Message for a second start with these arguments (argv without the program), or "" to end silently.
std::string SecondInstanceMessage(const std::vector<std::string>& arguments);

// The file handed to the intake: the first argument, "" when there is none.
std::string CommandLineFile(const std::vector<std::string>& arguments);

// True when the fridge folder is missing, the settings file is missing or the program has moved.
bool NeedsSetupCheck(const HiyaboSettings& settings, const std::string& programDir, bool settingsFileExists);

// Opens the options dialog of the setup check, offering the PostPets that a first start found.
using OpenOptions = std::function<void(const std::vector<PostPetInstall>& found)>;

// The setup check: tells the user what happened (unless this is the first start), repairs HiyaboPath and
// OyatuDir, opens the options dialog through `openOptions` and registers the vacuum-pack extension. A first
// start looks for PostPet in the Wine prefixes of the user's environment and home (FindPostPetInstalls): the
// first one found becomes the settings' PostPet, with its shelf, and all of them are offered in the dialog.
void RunSetupCheck(HiyaboSettings& settings, const std::string& programDir, bool settingsFileExists,
                   const std::string& ownShortPath, const OpenOptions& openOptions);

// The own short path registered by the associations: the canonical path of the running program.
std::string OwnShortPath();

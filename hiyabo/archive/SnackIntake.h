// Intake of snack files and archives dropped on the fridge or named on the command line.
#pragma once

#include <string>

// Takes `path` into the current fridge room according to its extension.
void TakeInFile(void* window, const std::string& path);

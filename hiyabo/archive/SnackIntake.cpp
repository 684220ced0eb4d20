// Snack intake. Not built yet: a file handed over is left where it is.
#include "SnackIntake.h"

void TakeInFile(void*, const std::string&) {}

// File associations. The association store is not built yet: nothing is registered and no handler is known.
#include "FileAssociation.h"

std::string AssociateExtension(const std::string&, const std::string&, const std::string&, bool) { return ""; }

std::string GetHandlerExecutable(const std::string&) { return ""; }

std::string GetPreviousHandlerExecutable(const std::string&) { return ""; }

bool FileAssociationsAvailable() { return false; }

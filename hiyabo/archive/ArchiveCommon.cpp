// Archive library binding.
#include "ArchiveCommon.h"

ArchiverFlags GetArchiverFlags() { return 0; }

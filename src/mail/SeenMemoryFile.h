#pragma once

#include "mail/MemoryFile.h"
#include "mail/SeenMemory.h"

namespace mervantic {

// The file that keeps what the user has seen between runs (mervseen.dat beside the other data
// files).
using SeenMemoryFile = MemoryFile<SeenMemory>;

} // namespace mervantic

#pragma once

#include "mail/HeaderMemory.h"
#include "mail/MemoryFile.h"

namespace mervantic {

// The file that keeps the headers read of each message by its unique id between runs
// (mervhead.dat beside the other data files).
using HeaderMemoryFile = MemoryFile<HeaderMemory>;

} // namespace mervantic

#pragma once

#include "mail/SeenMemory.h"
#include "store/DataFile.h"

#include <QString>

namespace mervantic {

// The file that keeps what the user has seen between runs (mervseen.dat beside the other data
// files): private to the user and replaced whole, like them.
class SeenMemoryFile : public DataFile {
public:
    explicit SeenMemoryFile(QString path)
        : DataFile(std::move(path)) {}

    // Missing: nothing seen. Damaged (of another form, cut short, too large): what could be
    // read is in the memory, and the file is moved aside so that a save can replace it (left
    // alone when it could not be). Unreadable (not a regular file, no permission): nothing
    // seen, and this run does not write over it.
    FileLoad load(SeenMemory& memory);
    // A failed save leaves the previous file whole.
    FileSave save(const SeenMemory& memory) const;
};

} // namespace mervantic

/*
 * Reads the seen memory from its file and writes it back: load empties the memory, then fills it
 * from the file, keeping whatever a damaged or oversized file yields and moving that file aside.
 * Whenever the file can't be read or moved aside, writing is refused, so save leaves it untouched.
 */
#include "mail/SeenMemoryFile.h"

#include "store/DataFile.h"
#include "store/FileReplacement.h"

namespace mervantic {

FileLoad SeenMemoryFile::load(SeenMemory& memory) {
    memory.clear();
    // Writing is allowed again on each load; only the unreadable and not-set-aside cases take it
    // back.
    allowWriting();
    DataFileRead file = readDataFile(path(), SeenMemory::kLargestFile);
    FileLoad load;
    switch (file.status) {
    case DataFileRead::Status::Missing:
        return load;
    case DataFileRead::Status::Unreadable:
        leaveAlone(QStringLiteral("it could not be read"));
        return {FileLoad::State::Unreadable, file.why};
    case DataFileRead::Status::TooLarge:
        load = {FileLoad::State::Damaged, file.why};
        break;
    case DataFileRead::Status::Loaded: {
        SeenMemory::Read read = SeenMemory::read(file.bytes);
        memory = std::move(read.memory);
        if (read.damage.isEmpty())
            return {FileLoad::State::Loaded};
        load = {FileLoad::State::Damaged, read.damage};
        break;
    }
    }
    // What could be read is used; the file itself is kept aside before a new one is made.
    load.keptAs = setAsideDamaged(path(), &load.notKeptBecause);
    // An empty name means the setting aside failed; the reason is in notKeptBecause.
    if (load.keptAs.isEmpty())
        leaveAlone(QStringLiteral("it could not be kept aside"));
    return load;
}

FileSave SeenMemoryFile::save(const SeenMemory& memory) const {
    if (!writable())
        return leftAlone();
    QString why;
    const bool ok = replaceFile(path(), memory.toBytes(), &why);
    return written(ok, why);
}

} // namespace mervantic

#pragma once

#include "store/DataFile.h"
#include "store/FileReplacement.h"

#include <QString>

namespace mervantic {

// A file that keeps one of the program's memories between runs (what was seen, the headers
// read), private to the user and replaced whole like the other data files. `Memory` gives its
// stored form (toBytes), reads one back with what it could read before any damage (read), and
// bounds it (kLargestFile).
template <class Memory> class MemoryFile : public DataFile {
public:
    explicit MemoryFile(QString path)
        : DataFile(std::move(path)) {}

    // Missing: nothing known. Damaged (of another form, cut short, too large): what could be
    // read is in the memory, and the file is moved aside so that a save can replace it (left
    // alone when it could not be). Unreadable (not a regular file, no permission): nothing
    // known, and this run does not write over it.
    FileLoad load(Memory& memory) {
        memory.clear();
        allowWriting();
        DataFileRead file = readDataFile(path(), Memory::kLargestFile);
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
            typename Memory::Read read = Memory::read(file.bytes);
            memory = std::move(read.memory);
            if (read.damage.isEmpty())
                return {FileLoad::State::Loaded};
            load = {FileLoad::State::Damaged, read.damage};
            break;
        }
        }
        // What could be read is used; the file itself is kept aside before a new one is made.
        load.keptAs = setAsideDamaged(path(), &load.notKeptBecause);
        if (load.keptAs.isEmpty())
            leaveAlone(QStringLiteral("it could not be kept aside"));
        return load;
    }

    // A failed save leaves the previous file whole.
    FileSave save(const Memory& memory) const {
        if (!writable())
            return leftAlone();
        QString why;
        const bool ok = replaceFile(path(), memory.toBytes(), &why);
        return written(ok, why);
    }
};

} // namespace mervantic

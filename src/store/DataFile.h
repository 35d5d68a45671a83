#pragma once

#include <QByteArray>
#include <QString>

namespace mervantic {

// The one way the program reads and keeps its data files (settings, accounts, connection
// settings, seen memory): read as a regular file and within a bound, so that nothing on the
// disk can block the start or take unbounded memory; and a file found damaged is kept, byte for
// byte, before anything replaces it.
struct DataFileRead {
    enum class Status {
        Loaded,
        // Not there: nothing was kept yet.
        Missing,
        // There but not read (not a regular file, no permission, an error while reading): the
        // program must not write over it.
        Unreadable,
        // Larger than any file the program writes: damaged, not read.
        TooLarge,
    };
    Status status = Status::Missing;
    QByteArray bytes;
    // Why it was not loaded, in words that follow the file's name: "Is Not A Regular File",
    // "Cannot Be Read (Permission denied)", "Is Larger Than 4 MB".
    QString why;
};

DataFileRead readDataFile(const QString& path, qint64 largest);

// What loading a data file found: the same four answers for every file the program keeps.
struct FileLoad {
    enum class State {
        Loaded,
        // Not there: nothing was kept yet.
        Missing,
        // There but not read (not a regular file, no permission, larger than the program
        // writes): nothing of it is used, and this run leaves it as it is.
        Unreadable,
        // Read, but not all of it could be used: what could is in use.
        Damaged,
    };
    State state = State::Missing;
    // Why it is unreadable or damaged, in words that follow the file's name.
    QString why = {};
    // A damaged file kept aside before a good one replaces it: where it was kept, or why it
    // could not be (it is then left as it is).
    QString keptAs = {};
    QString notKeptBecause = {};
};

// What a save did.
struct FileSave {
    enum class State {
        Saved,
        // Not written: this run leaves the file as it is (it could not be read at start).
        LeftAlone,
        // The write failed; the previous file is whole.
        Failed,
    };
    State state = State::Saved;
    QString why = {};

    explicit operator bool() const { return state == State::Saved; }
};

// A data file as one run of the program keeps it: where it is, and whether this run may write
// it. A file the run could not read is never written over by it, so that what the user had
// stays there to be mended.
class DataFile {
public:
    explicit DataFile(QString path)
        : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }

    bool writable() const { return m_whyLeftAlone.isEmpty(); }
    // Why this run leaves the file as it is ("it could not be read").
    const QString& whyLeftAlone() const { return m_whyLeftAlone; }

protected:
    void leaveAlone(const QString& why) { m_whyLeftAlone = why; }
    void allowWriting() { m_whyLeftAlone.clear(); }
    // The answer of a save this run may not make.
    FileSave leftAlone() const;
    static FileSave written(bool ok, const QString& why);

private:
    QString m_path;
    QString m_whyLeftAlone;
};

// Keeps a damaged data file as it is, beside itself, under a name that says so and when
// ("mervseen.dat.damaged-20261211-104501"), so that the program can write a good one in its
// place. The path it was kept at; empty, with why, when it could not be kept (the file must then
// be left as it is).
// `copy`: the file also stays where it is until a good one replaces it (for a file whose loss
// would cost the user's work, should the program end before that).
enum class SetAside { Move, Copy };
QString setAsideDamaged(const QString& path, QString* why = nullptr, SetAside how = SetAside::Move);

} // namespace mervantic

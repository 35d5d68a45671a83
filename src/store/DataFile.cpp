/*
 * Reads and sets aside the program's data files. readDataFile turns a path into bytes, or into a
 * status with words. DataFile's helpers turn a save's outcome into a FileSave. setAsideDamaged
 * keeps a damaged file under a timestamped name so that a good one can take its place.
 */
#include "store/DataFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mervantic {

DataFileRead readDataFile(const QString& path, qint64 largest) {
    DataFileRead read;
    const QFileInfo info(path);
    // QFileInfo::exists follows links, so a dangling link reports false; isSymLink stops it from
    // reading as Missing, and it then fails isFile as Unreadable.
    if (!info.exists() && !info.isSymLink())
        return read;
    // Every return below that does not set its own status reports Unreadable.
    read.status = DataFileRead::Status::Unreadable;
    // Only a regular file is read: a FIFO would block the start and a device never end.
    if (!info.isFile()) {
        read.why = QStringLiteral("Is Not A Regular File");
        return read;
    }
    if (info.size() > largest) {
        read.status = DataFileRead::Status::TooLarge;
        // Whole megabytes when the bound is at least one: a 4 MiB bound gives "Is Larger Than 4
        // MB", a 64 KiB bound gives "Is Larger Than 65536 Bytes".
        read.why = largest >= 1024 * 1024
                       ? QStringLiteral("Is Larger Than %1 MB").arg(largest / (1024 * 1024))
                       : QStringLiteral("Is Larger Than %1 Bytes").arg(largest);
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.why = QStringLiteral("Cannot Be Read (%1)").arg(file.errorString());
        return read;
    }
    // A file that grows while it is read is still read within the bound.
    read.bytes = file.read(largest + 1);
    if (file.error() != QFileDevice::NoError) {
        read.why = QStringLiteral("Cannot Be Read (%1)").arg(file.errorString());
        read.bytes.clear();
        return read;
    }
    // One byte past the bound was asked for, so a file that grew past it after the size check
    // yields more than `largest` bytes and is refused.
    if (read.bytes.size() > largest) {
        read.status = DataFileRead::Status::TooLarge;
        read.why = QStringLiteral("Is Larger Than %1 Bytes").arg(largest);
        read.bytes.clear();
        return read;
    }
    read.status = DataFileRead::Status::Loaded;
    return read;
}

FileSave DataFile::leftAlone() const {
    return {FileSave::State::LeftAlone,
            QStringLiteral("the file could not be read when the program started (") +
                m_whyLeftAlone + QStringLiteral("), so this run leaves it as it is")};
}

FileSave DataFile::written(bool ok, const QString& why) {
    if (ok)
        return {};
    return {FileSave::State::Failed, why};
}

QString setAsideDamaged(const QString& path, QString* why, SetAside how) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = path + QStringLiteral(".damaged-") + stamp;
    // Stamps only go down to the second, so names can collide; a taken name, or a dangling link,
    // gets -2, -3 and so on after the stamp.
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (how == SetAside::Copy) {
        QFile original(path);
        if (!original.copy(kept)) {
            if (why != nullptr)
                *why = original.errorString();
            // A failed copy may have left part of a file at the new name; it is removed, and the
            // empty path reports the failure.
            QFile::remove(kept);
            return {};
        }
        return kept;
    }
    // A rename keeps every byte, takes no space, and cannot leave half a copy.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) !=
        0) {
        if (why != nullptr)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    return kept;
}

} // namespace mervantic

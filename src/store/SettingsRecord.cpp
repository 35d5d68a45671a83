/*
 * Converts the settings file's fixed record between bytes and fields, and keeps that file across a
 * run. fromBytes and toBytes visit the same offsets in the same order, then the option table's
 * int16 flags. SettingsFile reads the record's bytes and writes through a replacement that keeps
 * the file's tail. SettingsRecordFile::load comes before save, since it decides whether this run
 * may write the file at all.
 */
#include "store/SettingsRecord.h"

#include "store/FileReplacement.h"
#include "store/OptionFields.h"
#include "store/RecordBytes.h"

#include <QFile>
#include <QFileInfo>

namespace mervantic {

SettingsRecord SettingsRecord::fromBytes(QByteArrayView bytes) {
    const RecordReader in(bytes);
    SettingsRecord r;
    r.windowLeft = in.float32(0);
    r.windowTop = in.float32(4);
    r.windowWidth = in.float32(8);
    r.windowHeight = in.float32(12);
    r.serverTimeout = in.int64(16);
    r.mailColWidth1 = in.float32(24);
    r.mailColWidth2 = in.float32(28);
    r.mailColWidth3 = in.float32(32);
    r.mailColWidth4 = in.float32(36);
    r.userColWidth1 = in.float32(40);
    r.userColWidth2 = in.float32(44);
    r.userColWidth3 = in.float32(48);
    r.recheckMinutes = in.int32(52);
    r.reserved64 = in.bytes(64, 48);
    r.apopSecretScrambled = in.text(116, 256);
    r.firstRunMarker = in.int32(374);
    r.reserved378 = in.bytes(378, 12);
    r.fontName = in.text(390, 128);
    r.fontBold = in.int16(518);
    r.fontSize = in.float32(520);
    r.dateFormat = in.int32(524);
    r.mailColWidth5 = in.float32(530);
    r.mailColWidth6 = in.float32(534);
    r.userColWidth4 = in.float32(538);
    r.runPasswordScrambled = in.text(544, 64);
    r.logPaneMode = in.int16(612);
    r.lastCheckTime = in.float64(614);
    r.reserved622 = in.bytes(622, 2);
    // Each entry of kOptionFields pairs a member pointer with its offset, so the flags are read as
    // int16 without naming them here; the same table drives toBytes.
    for (const OptionField& option : kOptionFields)
        r.*option.stored = in.int16(option.offset);
    return r;
}

QByteArray SettingsRecord::toBytes() const {
    RecordWriter out(kSize);
    out.float32(0, windowLeft);
    out.float32(4, windowTop);
    out.float32(8, windowWidth);
    out.float32(12, windowHeight);
    out.int64(16, serverTimeout);
    out.float32(24, mailColWidth1);
    out.float32(28, mailColWidth2);
    out.float32(32, mailColWidth3);
    out.float32(36, mailColWidth4);
    out.float32(40, userColWidth1);
    out.float32(44, userColWidth2);
    out.float32(48, userColWidth3);
    out.int32(52, recheckMinutes);
    out.bytes(64, QByteArrayView(reserved64).first(48));
    out.text(116, 256, apopSecretScrambled);
    out.int32(374, firstRunMarker);
    out.bytes(378, QByteArrayView(reserved378).first(12));
    out.text(390, 128, fontName);
    out.int16(518, fontBold);
    out.float32(520, fontSize);
    out.int32(524, dateFormat);
    out.float32(530, mailColWidth5);
    out.float32(534, mailColWidth6);
    out.float32(538, userColWidth4);
    out.text(544, 64, runPasswordScrambled);
    out.int16(612, logPaneMode);
    out.float64(614, lastCheckTime);
    out.bytes(622, QByteArrayView(reserved622).first(2));
    for (const OptionField& option : kOptionFields)
        out.int16(option.offset, this->*option.stored);
    return out.record();
}

namespace SettingsFile {

std::optional<SettingsRecord> read(const QString& path, QString* why) {
    QFile file(path);
    // Shared by both failures: puts "name: error" in `why` when it is given, and yields nothing.
    const auto failed = [&file, why] {
        if (why != nullptr)
            *why = file.fileName() + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    // At most the record's size is read; a shorter file gives fewer bytes, which fromBytes fills
    // with zeros.
    const QByteArray bytes = file.read(SettingsRecord::kSize);
    if (file.error() != QFileDevice::NoError)
        return failed();
    return SettingsRecord::fromBytes(bytes);
}

bool write(const QString& path, const SettingsRecord& record, QString* why) {
    return replaceFileKeepingTail(path, record.toBytes(), why);
}

} // namespace SettingsFile

FileLoad SettingsRecordFile::load(SettingsRecord& record) {
    // Each load starts writable, clearing any reason an earlier load set.
    allowWriting();
    QString why;
    const std::optional<SettingsRecord> read = SettingsFile::read(path(), &why);
    if (!read) {
        leaveAlone(QStringLiteral("it could not be read"));
        return {FileLoad::State::Unreadable, why};
    }
    // The record is taken even when the size below marks the file damaged: what the file holds is
    // used.
    record = *read;
    const qint64 size = QFileInfo(path()).size();
    // A file of 626 bytes up to 64 KiB is whole; 600 bytes gives "Is Cut Short (600 Of 626
    // Bytes)", and 100000 gives "Held 100000 Bytes".
    if (size >= SettingsRecord::kSize && size <= kLargestFile)
        return {FileLoad::State::Loaded};
    // Cut short (a full disk, a crash in another program's write), what is missing reads as
    // zeros: that is damage to say, not settings to take silently.
    FileLoad load{FileLoad::State::Damaged,
                  size < SettingsRecord::kSize
                      ? QStringLiteral("Is Cut Short (%1 Of %2 Bytes): What It Holds Is Used, "
                                       "The Rest Is Reset")
                            .arg(size)
                            .arg(SettingsRecord::kSize)
                      : QStringLiteral("Held %1 Bytes, Far More Than Its Settings: Its Settings "
                                       "Are Used")
                            .arg(size)};
    // The damaged file is moved aside, so the write that follows makes a file of the record alone;
    // when the move fails, the write is never tried.
    load.keptAs = setAsideDamaged(path(), &load.notKeptBecause);
    if (load.keptAs.isEmpty() || !SettingsFile::write(path(), record, &load.notKeptBecause)) {
        // Either failure leaves keptAs empty with its reason in notKeptBecause, and the run stops
        // writing the file.
        load.keptAs.clear();
        leaveAlone(QStringLiteral("it could not be replaced"));
    }
    return load;
}

FileSave SettingsRecordFile::save(const SettingsRecord& record) const {
    // A file left alone at load gets an answer that says why, and is never written.
    if (!writable())
        return leftAlone();
    QString why;
    const bool ok = SettingsFile::write(path(), record, &why);
    return written(ok, why);
}

} // namespace mervantic

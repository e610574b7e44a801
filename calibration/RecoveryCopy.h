#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The copy of unsaved calibration data kept beside the data file, so that a tool killed or a
// machine without power loses at most the last moment's readings. It is a ".sav" file: the next
// start offers it and loads it as Load would.
class RecoveryCopy
{
public:
    // folder: the data folder, with a trailing separator; programName names every side file.
    RecoveryCopy(QString folder, QString programName);

    // <folder><name>-recovery.sav
    QString fileName() const;
    bool exists() const;
    // When the copy was last written; invalid when there is none.
    QDateTime lastWritten() const;

    // Replaces the copy with text whole: a crash mid-write leaves the old copy or none, never a
    // part. Raises AppError naming the copy on failure.
    void write(const QByteArray& text) const;
    // False only when a copy is still there afterwards.
    bool remove() const;
    // The copy's lines as Load reads a data file; raises AppError as loadSavFile does.
    QStringList load(int maxLines) const;
    // Renames the copy to <name>-recovery-yyyyMMdd-HHmmss.sav after its time of writing (with -2,
    // -3, ... when that name is taken), so that it is kept but not offered again. Returns the
    // new name; raises AppError naming the copy when it cannot be renamed.
    QString setAside() const;

    // The name setAside gives a copy written at `written`, the n-th of that second (from 1).
    QString asideName(const QDateTime& written, int n) const;

private:
    QString folder;
    QString programName;
};

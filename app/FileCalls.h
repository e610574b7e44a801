#pragma once

#include <QString>

// The few file calls whose form differs between the systems. Each fails with errno set, as the C
// library's own calls do, so callers build their messages the same way on both.

enum class CreateMode {
    Append,   // created when missing, written at its end
    Exclusive // created, failing with EEXIST when the name is taken
};
// A descriptor for writing (not inherited by started programs), rights as the user's other files;
// -1 on failure.
int openFileForWriting(const QString& fileName, CreateMode mode);
// Every byte written so far is on the disk.
bool syncFile(int fd);
// Removes the name; false with errno set, ENOENT when there was none.
bool removeFile(const QString& fileName);
// Gives from the name to, replacing a file of that name in one step.
bool renameOver(const QString& from, const QString& to);
// Makes the folder; false with errno set, EEXIST when the name is taken.
bool createFolder(const QString& folder);
// Removes a folder that is empty; false with errno set.
bool removeEmptyFolder(const QString& folder);
// Gives the file named from the further name to unless that name is taken: 0, or the error (EEXIST
// when taken). A link where the file system has them, so from keeps its name for another try; a
// move where it has none (a FAT stick).
int giveNameIfFree(const QString& from, const QString& to);

#pragma once

#include <QString>
#include <QStringList>

// A program of the machine the tests run on (pdftotext, pdfinfo), its standard output read back. On
// Windows the tests run under wine, which starts such a program natively but cannot hand its output
// over a pipe: it is written to a file beside and read from there. Arguments that name files go
// through hostPath() first. False with the reason in output when it did not run to its end.
bool runHostTool(const QString& program, const QStringList& arguments, QString& output);

// A file's path as the host tools see it (under wine the system's Unix path of it).
QString hostPath(const QString& path);

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The ".sav" calibration data file: the texts of the grid's columns 2..5 (I, ADC1..ADC3), row
// by row, one cell per line exactly as the grid holds it (edit-mask blanks included), every
// line ended by CR LF. No header: a file is read into whatever grid there is.

// The file's content for the cell texts in that order.
QByteArray SavText(const QStringList& cells);

// At most maxLines lines from the start of content. A line ends at CR, an LF right after
// the CR belongs to that line end, and an LF alone is part of the text; a last line without
// CR LF runs to the end. A short file gives fewer lines: the grid keeps its other cells.
QStringList ReadSavLines(const QByteArray& content, int maxLines);

// Replaces fileName with text without ever leaving it half written. Raises AppError naming the
// file, with the system's text, on any failure; the old file is then as it was.
void SaveSavFile(const QString& fileName, const QByteArray& text);

// The first maxLines lines of fileName; raises AppError naming the file, with the system's text,
// when the file cannot be opened or read.
QStringList LoadSavFile(const QString& fileName, int maxLines);

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CalGrid;

// The ".sav" calibration data file: the texts of the grid's columns 2..5 (I, ADC1..ADC3), row
// by row, one cell per line exactly as the grid holds it (edit-mask blanks included), every
// line ended by CR LF. No header: a file is read into whatever grid there is.

// The file's content for the cell texts in that order.
QByteArray savText(const QStringList& cells);

// The file's content for the grid's data rows, as Save writes it.
QByteArray savText(const CalGrid& grid);
// The number of lines a file may give the grid: the rest of a longer file is not read.
int savLinesFor(const CalGrid& grid);
// Lines read from a file into the grid's columns I, ADC1..ADC3, row by row, as Load takes them.
void fillGridFromSav(CalGrid& grid, QStringList lines);

// The longest line a file may hold. A cell's edit mask allows five characters; a hand-edited
// file may hold longer numbers, but a longer line is not calibration data.
constexpr int MaxSavLineLength = 255;

// At most maxLines lines from the start of content. A line ends at CR, an LF right after
// the CR belongs to that line end, and an LF alone is part of the text; a last line without
// CR LF runs to the end. A short file gives fewer lines: the grid keeps its other cells.
// Raises AppError "line <n> is longer than 255 characters" when one of those lines is; the
// lines after them are not looked at.
QStringList readSavLines(const QByteArray& content, int maxLines);

// Replaces fileName with text without ever leaving it half written. Raises AppError naming the
// file, with the system's text, on any failure; the old file is then as it was.
void saveSavFile(const QString& fileName, const QByteArray& text);

// The first maxLines lines of fileName, as ReadSavLines gives them; the rest of the file is not
// read. Raises AppError naming the file, with the system's text when it cannot be opened or
// read, "not a regular file" for a pipe or a device, or "line <n> is longer than 255 characters".
QStringList loadSavFile(const QString& fileName, int maxLines);

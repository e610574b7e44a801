#pragma once

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

// The .sav tests' grid: a fresh one's cells, and a file put in place.
namespace {

constexpr int DefaultGridLines = 15;
constexpr int CellsPerRow = 4;

void putFile(const QString& name, const QByteArray& content)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
}

// Columns 2..5 of a fresh grid of 15 rows: "0.0" at the top, the full-scale row at the bottom.
QStringList defaultCells()
{
    QStringList cells(DefaultGridLines * CellsPerRow);
    cells[0] = QStringLiteral("0.0");
    const int last = (DefaultGridLines - 1) * CellsPerRow;
    cells[last] = QStringLiteral("34.1");
    for (int i = 1; i < CellsPerRow; ++i)
        cells[last + i] = QStringLiteral("1023");
    return cells;
}

} // namespace

#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for the Qt types the calibration tests compare.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '\'' << text.toStdString() << '\'';
}

inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << '{';
    for (const QString& text : texts) {
        PrintTo(text, os);
        *os << ' ';
    }
    *os << '}';
}

inline void PrintTo(const QImage& image, std::ostream* os)
{
    *os << "image " << image.width() << "x" << image.height();
}

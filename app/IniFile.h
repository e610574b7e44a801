#pragma once

#include <QByteArray>
#include <QString>

// A settings file of the INI kind: [section] headers and key=value lines. Section and key
// names match without regard to case, the first match wins, and nothing is cached: every
// call reads (or rewrites) the file, so a change made by another program is seen next time.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const { return fileName_; }

    // At most MaxValueLength characters, without a surrounding pair of double or single quotes;
    // a missing file, section or key gives the default. A pipe or a device node of the file's name
    // is not read (it could make start-up wait for ever) and counts as a missing file.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, "$" or "0x" hexadecimal, leading blanks allowed; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Stored as an integer: 0 is false, any other integer true; other text gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Replaces the first entry of that key in place, or adds it (creating the section and the
    // file when missing). Raises "Unable to write to <file>" when the file cannot be written, or
    // is not a regular file.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    static constexpr int MaxValueLength = 2047;

    // The rewrite of a file's content, exposed for tests of the in-place rules.
    static QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                                const QString& value);

private:
    QString fileName_;
};

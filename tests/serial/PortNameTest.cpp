#include "PortName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MapComNameTest, MapsWindowsNamesOnly)
{
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"\\\\.\\COM1", "/dev/ttyS0"},
        {"COM1", "/dev/ttyS0"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"com3", "/dev/ttyS2"},
        {"COM256", "/dev/ttyS255"},
        {"COM0", "COM0"},
        {"COM257", "COM257"},
        {"COM", "COM"},
        {"COM1X", "COM1X"},
        {"COM-1", "COM-1"},
        {"\\\\.\\", "\\\\.\\"},
        {"/DEV/TTYUSB0", "/DEV/TTYUSB0"},
        {"XCOM1", "XCOM1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapComName(c.name), c.expected) << c.name;
}

// A fake /dev in a temporary directory: the names an upper-cased setting has to find again.
class ResolvePortNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* dir : {"dev", "dev/pts", "Mixed", "twins", "twins/exact"})
            ASSERT_TRUE(QDir(root.path()).mkpath(dir));
        for (const char* file : {"dev/ttyUSB0", "dev/pts/3", "twins/Port", "twins/port", "twins/exact/a",
                                 "twins/exact/A", "twins/exact/Ab"})
            touch(file);
    }

    void touch(const char* relative)
    {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::string base() const { return root.path().toStdString(); }

    QTemporaryDir root;
};

TEST_F(ResolvePortNameTest, FindsEntriesIgnoringCase)
{
    struct Case
    {
        const char* name;
        const char* expected; // relative to the root
    } cases[] = {
        {"DEV/TTYUSB0", "dev/ttyUSB0"},
        {"dev/ttyUSB0", "dev/ttyUSB0"},
        {"DEV/PTS/3", "dev/pts/3"},
        {"MIXED", "Mixed"},
        {"DEV//TTYUSB0", "dev/ttyUSB0"},
        {"DEV/./TTYUSB0", "dev/./ttyUSB0"},
        {"TWINS/exact/AB", "twins/exact/Ab"},
        // An exact entry wins over its case twin.
        {"TWINS/port", "twins/port"},
        {"TWINS/Port", "twins/Port"},
        {"TWINS/EXACT/A", "twins/exact/A"},
        // Two entries that differ only in case and no exact one: left as written, so open() fails.
        {"TWINS/PORT", "twins/PORT"},
        // Missing entries stay as written.
        {"DEV/TTYUSB1", "dev/TTYUSB1"},
        {"NODIR/TTYUSB0", "NODIR/TTYUSB0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePortName(c.name, base()), base() + "/" + c.expected) << c.name;
}

TEST_F(ResolvePortNameTest, ResolvesAbsolutePaths)
{
    // The root's own name may carry mixed case from the random template: upper-case only below it.
    const std::string name = base() + "/DEV/PTS/3";
    EXPECT_EQ(resolvePortName(name), base() + "/dev/pts/3");
}

} // namespace

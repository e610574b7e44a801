// Test entry for every suite: an application object that reports errors like the tool
// does, and a temporary program directory so side files never land in the source tree.
#include "ProgramPaths.h"
#include "VelmiraApplication.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmiraApplication app(argc, argv);
    QTemporaryDir programDir;
    InitProgramPaths(programDir.path() + QStringLiteral("/velmira"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

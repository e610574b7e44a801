// Test entry for every suite: an application object that reports errors like the tool
// does.
#include "GuardianLink.h"
#include "VelmiraApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmiraApplication app(argc, argv);
    GuardianLink::setProgram(QStringLiteral(VELMIRA_GUARDIAN_PROGRAM));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

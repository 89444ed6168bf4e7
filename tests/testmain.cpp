// Test entry: an application object under the offscreen platform, in a fresh temporary program
// directory, so no test writes into the source or build tree.
#include "core/mapplication.h"
#include "core/messagetable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    MApplication app(argc, argv);
    QTemporaryDir programDir;
    if (!programDir.isValid() || !QDir::setCurrent(programDir.path()))
        return 2;
    qputenv("CLEARMOULD_COMMAND_LOG", QDir(programDir.path()).filePath("RECORD/LOG/commands.log").toLocal8Bit());
    FillMessageTable();
    return RUN_ALL_TESTS();
}

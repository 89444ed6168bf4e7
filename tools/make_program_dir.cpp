// make-program-dir DIR: lays out a complete program directory for the station in DIR: the factory
// databases (./paraGroup/default/PARAM.db and SN.db, RECORDNULL.db, ResStatisticsNULL.db), PARAM.db,
// SN.db and RECORD.db copied from them, sysadd.txt, and the screen pictures in ./images/. Files
// already in DIR are kept, so it can be run over an existing directory to complete it.
#include "core/factorydb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        err << "usage: make-program-dir DIR\n";
        return 2;
    }
    // The pictures the build draws lie in images/ beside this tool (the build folder).
    const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("images"));
    QString why;
    if (!factorydb::MakeProgramDir(args[1], QFileInfo(images).isDir() ? images : QString(), &why)) {
        err << "make-program-dir: " << why << "\n";
        return 1;
    }
    if (!QFileInfo(images).isDir())
        err << "make-program-dir: no screen pictures beside the tool (" << images << "), none copied\n";
    return 0;
}

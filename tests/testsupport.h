#pragma once
// Helpers shared by the tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace testsupport {

// The build folder (where build/clearmould and the tools are).
QString buildDir();
// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Lines of a text file, without line ends.
QStringList readLines(const QString& path);
// Writes a file, making its folder; returns success.
bool writeFile(const QString& path, const QByteArray& data);
// Everything the diagnostic log (glog) of the station in `programDir` has written so far.
QString diagnosticLog(const QString& programDir);

// Lays out a complete program directory in `dir` (factory databases, PARAM.db, SN.db, RECORD.db,
// sysadd.txt, the screen pictures of the build), as build/make-program-dir does; true on success.
// A test that builds the main window calls it first: without PARAM.db the window restores the
// factory copy and reboots.
bool makeProgramDir(const QString& dir = QStringLiteral("."));

// The remarks of the operation records in `db` (the main window's dbRecord), oldest first; empty
// when the table cannot be read.
QStringList recordRemarks(const QSqlDatabase& db);

// Holds an SQLite file locked (an exclusive transaction on a connection of its own), as another
// program would, until release() or the end of the object. `held` says whether the lock was taken.
class DatabaseLock {
public:
    explicit DatabaseLock(const QString& file);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    void release();
    bool held = false;

private:
    QString name_;
};
// Runs the event loop until `done` is true or `ms` have passed; returns `done()`.
template <class F>
bool waitFor(F done, int ms);

}  // namespace testsupport

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class F>
bool testsupport::waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

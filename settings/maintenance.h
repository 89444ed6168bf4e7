#pragma once
// The maintenance actions of the advanced page: software update and data export over the USB disk,
// and the factory reset. The file work is here, in C++ through the confined file operations; the
// settings screen's slots (settings/maintenance.cpp) hold the dialogue.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace maintenance {

// The name an update archive is left under in the program directory, from the last part of the
// chosen path: the first of ".tar.gz", ".tar.xz", ".rar" it contains gives "newupdate.tar.gz",
// "newupdate.tar.xz" or "newupdate.rar"; empty for any other name.
QString UpdateTarget(const QString& chosenPath);

// The chosen path as an existing regular file (not a link, not a folder) whose canonical path lies
// below the disk's folder `disk`; its canonical path, or empty when it is not such a file.
QString ArchiveOnDisk(const QString& chosenPath, const QString& disk);

// Asks the operator for the update archive on the disk; returns the path chosen, empty when the
// dialog was closed without a choice. The station's own chooser shows existing files only; tests
// install their own.
using ArchiveChooser = std::function<QString(QWidget* parent, const QString& disk)>;
void setArchiveChooser(ArchiveChooser chooser);
QString ChooseArchive(QWidget* parent, const QString& disk);

// Files of the program directory that never leave the station on an export: the Wi-Fi pass phrase.
const QStringList& ExportExclusions();

// Copies the program directory `work` into <disk>/<stamp>/<name of work>, leaving out the
// exclusions, and checks that the copy is complete (every file present with its size). False with
// `error` otherwise.
bool ExportProgramDir(const QString& work, const QString& disk, const QString& stamp, QString* error);

// The test-image folders "./originalimage/cammer<c><d>" for cameras 1..`cameras` and detections
// 1..`detections`, below `work`.
QStringList TestImageFolders(const QString& work, int cameras, int detections);

}  // namespace maintenance

#pragma once
// Parameter groups: named snapshots of PARAM.db and the camera folders, one folder each below
// ./paraGroup. The file work is done here in C++ through the confined file operations
// (platform/fileops.h); the settings screen's slots (settings/paramgroups.cpp) hold the dialogue.
//
// A group name becomes a folder name, so it must be exactly one plain name inside ./paraGroup:
// the checks below refuse everything else before any path is made from it.
#include <QString>
#include <QStringList>

namespace paragroups {

enum class NameFault {
    None,
    Empty,
    DotName,     // "." or ".."
    Hidden,      // starts with "." (the group list leaves hidden folders out)
    Slash,       // holds "/" (or "\", which some file systems of a USB disk treat alike)
    Control,     // a control character (NUL, tab, line breaks, ...)
    TooLong,     // more than 255 bytes in UTF-8 (a folder name's limit)
};

NameFault CheckName(const QString& name);
inline bool ValidName(const QString& name) { return CheckName(name) == NameFault::None; }

// The folder of an existing group `name` below `root` (a real folder, not a link), or empty when
// the name is refused or no such group exists.
QString ExistingGroup(const QString& root, const QString& name);

// The names of the camera folders of the working directory a group holds: "cammer<c><d>" for
// cameras 1..8 and detections 1..`detections`.
QStringList CameraFolders(int detections);

// Copies the camera folders that exist in `work` (cameras 1..8, detections 1..`detections`) and
// PARAM.db into the group folder `group`, which is made when missing. False with `error` when a
// copy fails or PARAM.db is missing.
bool SaveInto(const QString& work, const QString& group, int detections, QString* error);

// Brings the group back into `work`: removes the camera folders of detections 1..`detections`,
// then copies the group's PARAM.db, SN.db, 20clearsh.tar.gz and its camera folders. Nothing else
// of the group folder is copied, so a stray script or update archive in it is never installed.
bool RestoreFrom(const QString& group, const QString& work, int detections, QString* error);

}  // namespace paragroups

#pragma once
// File work on folders and system files, done in C++ (never with cp, mv, rm or mkdir shell lines,
// so no name can change what runs). Every operation that writes or removes first checks that its
// target lies inside one of the allowed roots of platform::systemPaths(): the program directory,
// the USB disk's mount point, and the system folders the station owns files in (etc, wpaDir).
// The check uses canonical paths: "..", symbolic links and doubled slashes cannot lead a target
// out of its root. A root itself can be written into but never removed.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace platform::files {

// True when `path` (existing or not) lies inside an allowed root, or is one.
bool Inside(const QString& path);
// The allowed roots, canonical where they exist.
QStringList AllowedRoots();

// Makes the folder and its parents.
bool MakePath(const QString& dir, QString* error = nullptr);
// Copies one regular file; an existing target is replaced when `overwrite` is set, else refused.
// The target's folder is made when missing.
bool CopyFile(const QString& from, const QString& to, bool overwrite = true, QString* error = nullptr);
// Copies the folder `from` with everything in it to the folder `to` (made when missing), replacing
// files of the same name. Symbolic links are not followed and not copied. Entries whose path
// relative to `from` is listed in `skip` (a file, or a folder with everything in it) are left out.
bool CopyTree(const QString& from, const QString& to, QString* error = nullptr, const QStringList& skip = {});
// Removes the folder `dir` and everything in it (or a single file). A root is never removed.
bool RemoveTree(const QString& dir, QString* error = nullptr);
// Removes everything inside the folder `dir`, keeping the folder.
bool RemoveChildren(const QString& dir, QString* error = nullptr);
// Writes `data` to `path` through a temporary file in the same folder that then replaces it, so a
// reader sees the old content or the new one, never a part. The folder is made when missing;
// `permissions` are given to the new file (0600 for files that hold secrets).
bool AtomicWrite(const QString& path, const QByteArray& data,
                 QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther,
                 QString* error = nullptr);

}  // namespace platform::files

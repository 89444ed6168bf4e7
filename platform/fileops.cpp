/*
 * Creates, copies, writes and removes files and folders, with each target confined to the
 * configured roots. Every changing operation first calls CheckTarget, which asks Inside; that
 * resolves the path and compares it with AllowedRoots. The source of a copy is checked for its
 * kind, not its place. Failures return false and leave a text through Fail. Nothing is rolled
 * back: a tree copy that stops halfway leaves what it has copied.
 */
#include "platform/fileops.h"

#include "platform/systempaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform::files {

namespace {

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The canonical form of a path that may not exist yet: the canonical path of its nearest existing
// ancestor followed by the rest. Empty for a dangling link on the way.
QString Resolve(const QString& path)
{
    // A relative path counts from the current directory. cleanPath folds ".." by text alone, which
    // is why Inside turns such paths away before calling this.
    QString p = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    QStringList rest;
    for (;;) {
        const QFileInfo fi(p);
        if (fi.exists()) {
            // Example: for /work/a/b where only /work exists, rest collects "b", then "a". If
            // /work is a link to /data, the result is /data/a/b.
            rest.prepend(fi.canonicalFilePath());
            return QDir::cleanPath(rest.join(QLatin1Char('/')));
        }
        // exists() follows links, so a link with a missing target arrives here and gives an empty
        // result. The test for "/" ends the loop.
        if (fi.isSymLink() || p == QLatin1String("/"))
            return QString();
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        rest.prepend(p.mid(slash + 1));
        // A slash at index 0 means the parent is the root, which left(0) would turn into an empty
        // text.
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
}

// A ".." anywhere in the text: the operating system resolves it after the links before it, which
// the check cannot see, so such a path is never accepted.
bool HasParentStep(const QString& path)
{
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

bool Under(const QString& canonical, const QString& root)
{
    // The added slash keeps siblings apart: /data/work2 is not under /data/work. The root "/"
    // needs its own case, since "//" would match no canonical path.
    return canonical == root || canonical.startsWith(root + QLatin1Char('/')) ||
           (root == QLatin1String("/") && canonical.startsWith(root));
}

bool IsRoot(const QString& canonical)
{
    for (const QString& r : AllowedRoots())
        if (canonical == r)
            return true;
    return false;
}

bool CheckTarget(const QString& path, QString* error)
{
    if (!Inside(path))
        return Fail(error, QStringLiteral("refused: %1 lies outside the station's folders").arg(path));
    return true;
}

}  // namespace

QStringList AllowedRoots()
{
    const SystemPaths& p = systemPaths();
    QStringList roots;
    for (const QString& r : {p.work, p.mountPoint, p.etc, p.wpaDir}) {
        // An empty setting would resolve to the current directory and make that a root.
        if (r.isEmpty())
            continue;
        // Roots are resolved as targets are, so a root reached through a link still matches. One
        // that resolves to nothing is left out.
        const QString c = Resolve(r);
        if (!c.isEmpty() && !roots.contains(c))
            roots << c;
    }
    return roots;
}

bool Inside(const QString& path)
{
    if (path.isEmpty() || HasParentStep(path))
        return false;
    const QString c = Resolve(path);
    if (c.isEmpty())
        return false;
    for (const QString& r : AllowedRoots())
        if (Under(c, r))
            return true;
    return false;
}

bool MakePath(const QString& dir, QString* error)
{
    if (!CheckTarget(dir, error))
        return false;
    if (!QDir().mkpath(dir))
        return Fail(error, QStringLiteral("cannot make the folder %1").arg(dir));
    return true;
}

bool CopyFile(const QString& from, const QString& to, bool overwrite, QString* error)
{
    const QFileInfo src(from);
    // isFile() follows links, so a link to a file has to be refused separately.
    if (!src.isFile() || src.isSymLink())
        return Fail(error, QStringLiteral("%1 is not a regular file").arg(from));
    if (!CheckTarget(to, error))
        return false;
    const QFileInfo dst(to);
    if (dst.isDir())
        return Fail(error, QStringLiteral("%1 is a folder").arg(to));
    if (dst.exists() || dst.isSymLink()) {
        if (!overwrite)
            return Fail(error, QStringLiteral("%1 exists").arg(to));
        // QFile::copy does not overwrite, so the old entry goes first. If it is a link, the link
        // is removed and not the file behind it.
        if (!QFile::remove(to))
            return Fail(error, QStringLiteral("cannot replace %1").arg(to));
    }
    if (!QDir().mkpath(dst.absolutePath()))
        return Fail(error, QStringLiteral("cannot make the folder of %1").arg(to));
    if (!QFile::copy(from, to))
        return Fail(error, QStringLiteral("cannot copy %1 to %2").arg(from, to));
    return true;
}

// Merges into an existing target: files of the same name are replaced, others there stay. Entries
// of skip are paths relative to from.
bool CopyTree(const QString& from, const QString& to, QString* error, const QStringList& skip)
{
    const QFileInfo src(from);
    if (!src.isDir() || src.isSymLink())
        return Fail(error, QStringLiteral("%1 is not a folder").arg(from));
    if (!CheckTarget(to, error))
        return false;
    const QString srcCanonical = src.canonicalFilePath();
    const QString dstCanonical = Resolve(to);
    // Otherwise the walk could meet its own copies. /data to /data/bak is refused, as is /data to
    // itself; /data to /data2 passes.
    if (Under(dstCanonical, srcCanonical))
        return Fail(error, QStringLiteral("cannot copy %1 into itself").arg(from));
    if (!QDir().mkpath(to))
        return Fail(error, QStringLiteral("cannot make the folder %1").arg(to));
    const QDir base(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        // Links inside the source are neither copied nor followed.
        if (fi.isSymLink())
            continue;
        const QString relative = base.relativeFilePath(fi.filePath());
        bool skipped = false;
        for (const QString& s : skip)
            skipped = skipped || relative == s || relative.startsWith(s + QLatin1Char('/'));
        if (skipped)
            continue;
        const QString target = QDir(to).filePath(relative);
        if (fi.isDir()) {
            if (!QDir().mkpath(target))
                return Fail(error, QStringLiteral("cannot make the folder %1").arg(target));
        } else if (fi.isFile()) {
            if (!CopyFile(fi.filePath(), target, true, error))
                return false;
        }
    }
    return true;
}

bool RemoveTree(const QString& dir, QString* error)
{
    if (!CheckTarget(dir, error))
        return false;
    const QFileInfo fi(dir);
    // Something already gone counts as removed.
    if (!fi.exists() && !fi.isSymLink())
        return true;
    // A link is handled before the folder case, so only the link goes and the folder behind it
    // keeps its contents.
    if (fi.isSymLink() || fi.isFile())
        return QFile::remove(dir) || Fail(error, QStringLiteral("cannot remove %1").arg(dir));
    // A root itself has to stay; RemoveChildren is the call that empties one.
    if (IsRoot(Resolve(dir)))
        return Fail(error, QStringLiteral("refused: %1 is one of the station's roots").arg(dir));
    if (!QDir(dir).removeRecursively())
        return Fail(error, QStringLiteral("cannot remove %1").arg(dir));
    return true;
}

// Carries on after a failure and removes what it can; error then names the last entry that stayed.
bool RemoveChildren(const QString& dir, QString* error)
{
    if (!CheckTarget(dir, error))
        return false;
    const QDir d(dir);
    if (!d.exists())
        return Fail(error, QStringLiteral("%1 is not a folder").arg(dir));
    bool ok = true;
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // isDir() is also true for a link to a folder, so the link test keeps the recursion out of
        // the link's target.
        const bool removed = fi.isDir() && !fi.isSymLink() ? QDir(fi.filePath()).removeRecursively()
                                                           : QFile::remove(fi.filePath());
        if (!removed) {
            ok = false;
            Fail(error, QStringLiteral("cannot remove %1").arg(fi.filePath()));
        }
    }
    return ok;
}

bool AtomicWrite(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions, QString* error)
{
    if (!CheckTarget(path, error))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Fail(error, QStringLiteral("cannot make the folder of %1").arg(path));
    // The data goes to a temporary file that replaces path only at commit, so a failure before
    // that leaves the old contents in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    // The temporary file takes the permissions before any byte of a secret reaches it.
    f.setPermissions(permissions);
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    }
    if (!f.commit())
        return Fail(error, QStringLiteral("cannot replace %1").arg(path));
    QFile::setPermissions(path, permissions);
    return true;
}

}  // namespace platform::files

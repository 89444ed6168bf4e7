// Stand-in for the removable-disk finder until the station's own one is built: the development
// build's disk is the folder named by CLEARMOULD_USB. Weak, so the real finder replaces it.
#include "statistics/myxls.h"

#include <QFileInfo>

__attribute__((weak)) QString FindAU()
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_USB");
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QString();
}

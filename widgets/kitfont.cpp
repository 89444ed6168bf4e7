/*
 * Supplies the kit's font, registering its alias names on first use, and the screen width test for
 * the small layout.
 */
#include "widgets/kitfont.h"

#include "support/imagegeometry.h"

const char* const kKitFontFamily = "WenQuanYi Micro Hei";

void InstallKitFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString family = QString::fromLatin1(kKitFontFamily);
    QFont::insertSubstitution(QStringLiteral("wqy-microhei"), family);
    QFont::insertSubstitution(QStringLiteral("wenquanyi"), family);
}

QFont KitFont(int pixelSize)
{
    InstallKitFonts();
    QFont f(QString::fromLatin1(kKitFontFamily));
    // QFont needs a pixel size above zero, so 0 and negative sizes become 1.
    f.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    return f;
}

bool SmallLayout() { return gShowW <= 1024; }

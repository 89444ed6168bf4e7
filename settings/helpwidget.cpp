/*
 * Shows one picture at a time from a folder chosen by language, with the page number held in the
 * global gHelpC. The constructor loads the compressed files into files_. The button slots only
 * change gHelpC and ask for a repaint; paintEvent then gets the picture from PagePixmap, which
 * decodes it if it is not the one already held.
 */
#include "settings/helpwidget.h"

#include "core/messagetable.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"

#include <QDir>
#include <QFile>
#include <QPainter>

int gHelpC = 0;

namespace {

// The grey strip under the buttons: it covers the top-left corner of every picture.
QRect StripRect(bool large) { return large ? QRect(0, 0, 630, 70) : QRect(0, 0, 355, 40); }

}  // namespace

QString HelpWidget::PictureFolder(int language)
{
    return language == LANG_ZH_CN ? QStringLiteral("./help/") : QStringLiteral("./help-en/");
}

QStringList HelpWidget::PageFiles(const QString& folder)
{
    // The order is by text, not by number: "10.png" comes before "2.png", so page numbers in the
    // names need leading zeros.
    QStringList files = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (files.size() > kMaxPages)
        files.erase(files.begin() + kMaxPages, files.end());
    return files;
}

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, gShowW, gShowH);
    const bool large = gShowW > 1024;
    const int w = large ? 150 : 80, h = large ? 60 : 30;
    const struct {
        ColorButton** field;
        int text;
        void (HelpWidget::*slot)();
    } buttons[] = {
        {&prevButton, 339, &HelpWidget::SlotLast},
        {&nextButton, 340, &HelpWidget::SlotNext},
        {&alarmButton, 146, &HelpWidget::SlotAlarm},
        {&returnButton, 58, &HelpWidget::SlotReturn},
    };
    for (int i = 0; i < 4; ++i) {
        auto* b = new ColorButton(gaLanStr[buttons[i].text][gLan], this, 3);
        // On a large screen the buttons start at x = 10, 165, 320 and 475 and end at 625, inside
        // the 630 pixel strip.
        b->setGeometry(10 + i * (w + 5), 5, w, h);
        connect(b, &QPushButton::clicked, this, buttons[i].slot);
        *buttons[i].field = b;
    }

    const QString folder = PictureFolder(gLan);
    for (const QString& name : PageFiles(folder)) {
        QFile f(QStringLiteral("%1%2").arg(folder, name));
        // A file that cannot be opened is left out and later pictures move up one page, so
        // pageCount is taken from files_ and not from the name list.
        if (f.open(QIODevice::ReadOnly))
            files_.append(f.readAll());
    }
    pageCount = int(files_.size());
}

QPixmap HelpWidget::PagePixmap(int index)
{
    if (index < 0 || index >= pageCount)
        return QPixmap();
    if (!pages[index]) {
        for (QPixmap*& p : pages) {
            delete p;
            p = nullptr;
        }
        QPixmap picture;
        // Data that cannot be decoded leaves a null picture. It is stored all the same, so
        // repaints do not decode it again.
        picture.loadFromData(files_[index], "PNG");
        // A picture made for a larger screen is shrunk to fit this one; others are drawn as made.
        if (!picture.isNull() && (picture.width() > width() || picture.height() > height()))
            picture = picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pages[index] = new QPixmap(picture);
    }
    return *pages[index];
}

void HelpWidget::SlotLast()
{
    if (pageCount == 0)
        return;
    // From a page that does not exist (the alarm page of a short folder) back to the last one.
    gHelpC = gHelpC - 1 < 0 || gHelpC - 1 >= pageCount ? pageCount - 1 : gHelpC - 1;
    update();
}

void HelpWidget::SlotNext()
{
    if (pageCount == 0)
        return;
    // The last page wraps to the first: with 5 pages, 4 goes to (4 + 1) % 5 = 0.
    gHelpC = (qMax(gHelpC, 0) + 1) % pageCount;
    update();
}

void HelpWidget::SlotAlarm()
{
    // The page may not exist in a short folder; PagePixmap then returns a null picture and the
    // screen stays black under the strip.
    gHelpC = kAlarmPage;
    update();
}

void HelpWidget::SlotReturn() { hide(); }

void HelpWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QPixmap page = PagePixmap(gHelpC);
    if (!page.isNull())
        p.drawPixmap(0, 0, page);
    p.fillRect(StripRect(gShowW > 1024), Qt::gray);
}

/*
 * Reads tab-separated text files into name and value rows once, at construction, and lays them out
 * as grid pages of labels. The pages are overlapping children that fill the widget, so changing
 * page only swaps which one is visible. BuildPage hands the labels, grid and buttons it creates
 * back through pointers to the class's fields. showEvent later uses the count labels caught that
 * way to write the current camera number, as the rest of a page stays as it was built.
 */
#include "settings/hardwareconfigurationwidget.h"

#include "camera/cameraid.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "settings/servicepaint.h"
#include "settings/wizardparawidget.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/kitfont.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextStream>

namespace {

// The viewer is 1500 x 800 pixels; a screen that cannot hold that (1024 x 768) gets a viewer that
// fits it, with smaller texts, so no row is cut off.
bool Fits() { return gShowW >= 1520 && gShowH >= 820; }

QLabel* RowLabel(QWidget* parent, const QString& text, bool heading)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KitFont(Fits() ? 30 : 20));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, heading ? Qt::cyan : Qt::yellow);
    label->setPalette(pal);
    return label;
}

}  // namespace

// The list is cleared before the file is opened, so a failed open leaves it empty and the caller
// can still build a page from it.
bool HardwareConfigurationWidget::LoadRows(const QString& file, Rows& rows)
{
    rows.clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        // value() gives an empty string for a missing part, so a line without a tab becomes a
        // heading. Text after a second tab is dropped. "Main_board" gives "Main board" with no
        // value.
        const QStringList parts = line.split(QLatin1Char('\t'));
        QString name = parts.value(0), value = parts.value(1);
        rows.append({name.replace(QLatin1Char('_'), QLatin1Char(' ')), value.replace(QLatin1Char('_'), QLatin1Char(' '))});
    }
    return true;
}

bool HardwareConfigurationWidget::loadConfiguration(Rows& rows) { return LoadRows(QStringLiteral("conf.txt"), rows); }

bool HardwareConfigurationWidget::loadConfigurationnext(Rows& rows)
{
    return LoadRows(QStringLiteral("confnext.txt"), rows);
}

HardwareConfigurationWidget::HardwareConfigurationWidget(MoJuWizard* parent) : QWidget(parent)
{
    // On a screen that is too small, 20 pixels are left over in each direction: 1024 x 768 gives a
    // viewer of 1004 x 748.
    const int w = Fits() ? 1500 : qMin(1500, gShowW - 20), h = Fits() ? 800 : qMin(800, gShowH - 20);
    setGeometry(gShowW / 2 - w / 2, gShowH / 2 - h / 2, w, h);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);

    Rows rows;
    // The result is not needed: without the file, page 1 is built from no rows and holds only its
    // buttons.
    loadConfiguration(rows);
    page1 = BuildPage(rows, 10, 3, &countLabel1, &grid1, &confirmButton1, &nextButton1);
    nextButton1->hide();
    Rows next;
    if (loadConfigurationnext(next)) {
        // An existing but empty file still gives a second page, but the button leading to it stays
        // hidden.
        page2 = BuildPage(next, 6, 2, &countLabel2, &grid2, &confirmButton2, &nextButton2);
        if (!next.isEmpty())
            nextButton1->show();
        page2->hide();
    }
    page1->show();
    page = 1;
}

QWidget* HardwareConfigurationWidget::BuildPage(const Rows& rows, int spacing, int nextColumn, QLabel** countLabel,
                                                QGridLayout** grid, ColorButton** confirm, ColorButton** next)
{
    auto* p = new QWidget(this);
    // rect() already has its final size here because the constructor sets the geometry before it
    // builds a page.
    p->setGeometry(rect());
    auto* g = new QGridLayout(p);
    g->setSpacing(spacing);
    const int margin = Fits() ? 50 : 20;
    g->setContentsMargins(margin, margin, margin, margin);
    for (int i = 0; i < rows.size(); ++i) {
        const bool heading = rows[i].second.isEmpty();
        g->addWidget(RowLabel(p, rows[i].first, heading), i, 0);
        QLabel* value = RowLabel(p, rows[i].second, heading);
        g->addWidget(value, i, 1);
        // The name is compared after its underscores became blanks. The value from the file is
        // discarded, and showEvent fills the label.
        if (rows[i].first == QLatin1String("Count")) {
            value->clear();
            *countLabel = value;
        }
    }
    const QSize button = Fits() ? QSize(150, 50) : QSize(120, 40);
    *confirm = new ColorButton(gaLanStr[121][gLan], p, 3);
    (*confirm)->setFixedSize(button);
    connect(*confirm, &QPushButton::clicked, this, &HardwareConfigurationWidget::slotConfirm);
    *next = new ColorButton(gaLanStr[569][gLan], p, 3);
    (*next)->setFixedSize(button);
    connect(*next, &QPushButton::clicked, this, &HardwareConfigurationWidget::slotNextpage);
    // Rows count from 0, so the row after the last one has the index rows.size(): 12 rows put the
    // buttons in grid row 12.
    const int last = int(rows.size());
    g->addWidget(*confirm, last, 0, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
    g->addWidget(*next, last, nextColumn, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
    *grid = g;
    return p;
}

void HardwareConfigurationWidget::slotNextpage()
{
    if (!page2)
        return;
    // Both pages' next buttons come here, so the slot switches back and forth between the two
    // pages.
    const bool toSecond = page == 1;
    page2->setVisible(toSecond);
    page1->setVisible(!toSecond);
    page = toSecond ? 2 : 1;
}

void HardwareConfigurationWidget::slotConfirm()
{
    hide();
    if (gpWin && gpWin->wizardParaWidget) {
        gpWin->wizardParaWidget->show();
        gpWin->wizardParaWidget->raise();
    }
}

void HardwareConfigurationWidget::showEvent(QShowEvent* event)
{
    // The cameras in use; a station without cameras (it shows four empty views) has none.
    const QString count = QStringLiteral("%1").arg(gCameraID == MAKER_NONE ? 0 : numCamera);
    // A label is null when its page was not built or its file has no "Count" row.
    for (QLabel* label : {countLabel1, countLabel2})
        if (label)
            label->setText(count);
    QWidget::showEvent(event);
}

void HardwareConfigurationWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintServiceBackground(p, rect());
}

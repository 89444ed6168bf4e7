/*
 * Shows the production counts on a full screen: a day list on the left, a tab per camera, in each
 * a tab per detection, and in each of those shift sums with two hourly bar charts. Choosing a day
 * makes the store load it as its shown record, which the panels then read back through getCount
 * and getRes. That record is shared by all panels, so it has to be set before a panel is
 * refreshed. Only the visible panel is refreshed at once; the others read the record when their
 * tab is shown. New counts arrive as queued signals and change the screen only while the current
 * day is selected.
 */
#include "statistics/statisticswidget.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "statistics/resstatistics.h"
#include "statistics/statisticsfiles.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/kitfont.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

// The constructor, UpdateRecord and the destructor must all use this one name, so that each chosen
// day reopens the same connection and the destructor removes it.
const QString kListConnection = QStringLiteral("dbListRes");

// Sizes of the two layouts: the full-HD screen, and screens at most 1024 pixels wide.
struct Sizes {
    int tabW, tabH;        // tab bar tabs
    int tabFontPx;
    int listW;
    int buttonW, buttonH;
    int titleW, titleH;    // shift titles
    int valueW, valueH;    // labels and values
    int chartH;
    int marginX;
};

Sizes LayoutSizes()
{
    // The values are positional and must stay in the order of the fields of Sizes: in the small
    // layout tabs are 96 by 36 with 17 px text and the list is 118 wide.
    if (SmallLayout())
        return {96, 36, 17, 118, 200, 40, 100, 34, 84, 28, 250, 12};
    return {150, 50, 25, 150, 300, 50, 150, 50, 120, 40, 420, 30};
}

QRect ScreenRect()
{
    // A display larger than full HD gets a centred 1920 by 1080 area: on 2560 by 1440 it starts at
    // x = 1280 - 960 = 320 and y = 720 - 540 = 180.
    const int w = SmallLayout() ? gShowW : std::min(gShowW, 1920);
    const int h = SmallLayout() ? gShowH : std::min(gShowH, 1080);
    return QRect(gShowW / 2 - w / 2, gShowH / 2 - h / 2, w, h);
}

QFont PanelFont()
{
    InstallKitFonts();
    QFont f(QStringLiteral("wqy-microhei"));
    f.setPointSize(SmallLayout() ? 9 : 10);
    return f;
}

QString TabStyle(const Sizes& s)
{
    return QStringLiteral("QTabBar::tab{width: %1px; height: %2px; font-size: %3px;}")
        .arg(s.tabW)
        .arg(s.tabH)
        .arg(s.tabFontPx);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

Histogram::Histogram(QWidget* parent, QList<int> x, QList<int> ok, QList<int> ng)
    : QWidget(parent), xLabels(std::move(x)), okValues(std::move(ok)), ngValues(std::move(ng))
{
    clcMaxY();
}

void Histogram::modifyDataAxisY(QList<int> ok, QList<int> ng)
{
    // The maximum and the bar count must be recomputed before the repaint, as paintEvent relies on
    // both. update() only schedules the painting.
    okValues = std::move(ok);
    ngValues = std::move(ng);
    clcMaxY();
    update();
}

void Histogram::clcMaxY()
{
    // The shortest list sets the number of bars, so paintEvent never indexes past the end of any
    // of the three. The maximum starts at 0, which is also the result for empty lists.
    barCount = int(std::min({xLabels.size(), okValues.size(), ngValues.size()}));
    maxY = 0;
    for (int v : okValues)
        maxY = std::max(maxY, v);
    for (int v : ngValues)
        maxY = std::max(maxY, v);
}

void Histogram::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.setPen(Qt::black);
    QFont font = KitFont(15);
    p.setFont(font);
    p.drawLine(0, h - 20, w, h - 20);
    p.drawLine(20, 40, 20, h);

    // The tallest bar fills the space between y = 40 and the axis at h - 20. With h = 420 and a
    // maximum of 50 the scale is 360 / 50 = 7.2, so a count of 25 is 180 pixels high. A maximum of
    // 0 gives scale 0 instead of a division by zero.
    const double scale = maxY > 0 ? double(h - 60) / maxY : 0.0;
    // One pitch more than there are bars leaves room at both ends and keeps the divisor above zero
    // without bars. With w = 1000 and 12 hours the pitch is 960 / 13 = 73.
    const int pitch = (w - 40) / (barCount + 1);
    const QColor okColour(0, 255, 0, 200);
    const QColor ngColour(255, 0, 0, 200);
    auto bar = [&](int left, int value, const QColor& colour) {
        const int height = int(value * scale);
        const int top = h - 20 - height;
        p.fillRect(QRect(left, top, pitch / 2, height), colour);
        // The number sits inside the top of its bar; for a bar lower than 20 pixels it is held
        // just above the axis, so that a 0 stays readable and clear of the hour labels.
        p.drawText(QRect(left, std::min(top, h - 40), pitch / 2, 20), Qt::AlignCenter, QStringLiteral("%1").arg(value));
    };
    for (int i = 0; i < barCount; ++i) {
        // Each hour is centred on its tick, OK to the left and NG to the right: with pitch 73 the
        // first tick is at 93, its OK bar starts at 57 and its NG bar at 93.
        const int x = 20 + (i + 1) * pitch;
        p.drawLine(x, h - 30, x, h - 20);
        p.drawText(QRect(x - pitch / 2, h - 20, pitch, 20), Qt::AlignCenter, QStringLiteral("%1").arg(xLabels[i]));
        bar(x - pitch / 2, okValues[i], okColour);
        bar(x, ngValues[i], ngColour);
    }

    // Legend: a swatch left of each text.
    font.setPointSize(10);
    p.setFont(font);
    // The legend is laid out from the right edge leftwards. With w = 1000 and a swatch of 36 the
    // OK text starts at 860, its swatch at 819, the NG text at 714 and its swatch at 673.
    const int swatch = pitch / 2;
    const QRect okText(w - 140, 5, 100, 30);
    const int okSwatchLeft = w - 140 - swatch - 5;
    const QRect ngText(okSwatchLeft - 105, 5, 100, 30);
    p.fillRect(QRect(okSwatchLeft, 5, swatch, 30), okColour);
    p.fillRect(QRect(ngText.left() - swatch - 5, 5, swatch, 30), ngColour);
    p.drawText(okText, Qt::AlignCenter, QStringLiteral("产出次数"));
    p.drawText(ngText, Qt::AlignCenter, QStringLiteral("异常次数"));
}

// ---------------------------------------------------------------------------------------------------

QString CameraStatisticsWidget::NgRate(int ng, int total)
{
    // A day without production has no rate to divide, so it reads 0%. Otherwise four significant
    // digits are kept and trailing zeros dropped: 1 of 3 gives 33.33%, 1 of 200 gives 0.5%.
    if (total <= 0)
        return QStringLiteral("0%");
    return QString::number(double(ng * 100) / total, 'g', 4) + QLatin1Char('%');
}

CameraStatisticsWidget::CameraStatisticsWidget(int camera_, int detection_, QWidget* parent)
    : QWidget(parent), camera(camera_), detection(detection_)
{
    const Sizes s = LayoutSizes();
    const QFont font = PanelFont();
    auto label = [&](const QString& text, QSize size, const QString& style = QString()) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        l->setFixedSize(size);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!style.isEmpty())
            l->setStyleSheet(style);
        return l;
    };
    const QSize title(s.titleW, s.titleH);
    const QSize value(s.valueW, s.valueH);
    const QString green = QStringLiteral("color:green;");
    const QString red = QStringLiteral("color:red;");
    // Builds one block of heading, names and values, and stores the value labels in the members
    // passed by reference, so that updateData can rewrite them later. The third pair, the NG rate,
    // is added only when a pointer for it is given.
    auto column = [&](const QString& heading, const QString& firstName, QLabel*& first, const QString& firstStyle,
                      const QString& secondName, QLabel*& second, QLabel** third = nullptr) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        box->addWidget(label(heading, title), 132);
        box->addWidget(label(firstName, value), 2);
        first = label(QStringLiteral("0"), value, firstStyle);
        box->addWidget(first, 2);
        box->addWidget(label(secondName, value), 2);
        second = label(QStringLiteral("0"), value, red);
        box->addWidget(second, 2);
        if (third) {
            box->addWidget(label(QStringLiteral("NG率"), value), 2);
            *third = label(QStringLiteral("0%"), value, red);
            box->addWidget(*third, 2);
        }
        return box;
    };

    QList<int> morningHours;
    for (int hour = 8; hour <= 19; ++hour)
        morningHours << hour;
    QList<int> nightHours;
    // The night shift crosses midnight: the labels run 20, 21, 22, 23, 0 up to 7. Charts pair
    // labels and counts by index, so the night lists handed to them must start at 20 as well.
    for (int i = 0; i < 12; ++i)
        nightHours << (20 + i) % 24;
    // Twelve zeros match the twelve labels, so the charts show all hours with empty bars until the
    // first updateData.
    const QList<int> zeros(12, 0);
    morningChart = new Histogram(this, morningHours, zeros, zeros);
    morningChart->setFixedHeight(s.chartH);
    nightChart = new Histogram(this, nightHours, zeros, zeros);
    nightChart->setFixedHeight(s.chartH);

    auto* grid = new QGridLayout(this);
    grid->addLayout(column(gaLanStr[545][gLan], gaLanStr[542][gLan], morningOk, green, gaLanStr[543][gLan], morningNg),
                    0, 0, 4, 1, Qt::AlignTop);
    grid->addLayout(column(gaLanStr[546][gLan], gaLanStr[542][gLan], nightOk, green, gaLanStr[543][gLan], nightNg),
                    4, 0, 4, 1, Qt::AlignTop);
    grid->addLayout(column(gaLanStr[567][gLan], gaLanStr[547][gLan], totalProduction, green, gaLanStr[543][gLan],
                           totalNg, &ngRate),
                    8, 0, 4, 1, Qt::AlignTop | Qt::AlignHCenter);
    // The charts take rows 0 to 6 and 7 to 13 beside the three blocks in rows 0 to 11; row 14 is
    // empty and soaks up spare height.
    grid->addWidget(morningChart, 0, 2, 7, 8, Qt::AlignTop);
    grid->addWidget(nightChart, 7, 2, 7, 8, Qt::AlignTop);
    grid->setRowStretch(14, 1);
    grid->setHorizontalSpacing(1);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(s.marginX, 10, s.marginX, 10);
}

void CameraStatisticsWidget::updateData()
{
    ResStatisticsParam* store = gpResStatisticsParam;
    // Without a store the panel shows zeros, with lists of twelve so that the charts keep their
    // hours.
    auto count = [&](ShiftType shift, bool ok) { return store ? store->getCount(shift, ok, camera, detection) : 0; };
    auto hours = [&](ShiftType shift, bool ok) {
        return store ? store->getRes(shift, ok, camera, detection) : QList<int>(12, 0);
    };
    auto text = [](int v) { return QStringLiteral("%1").arg(v); };
    morningOk->setText(text(count(ShiftType::Morning, true)));
    morningNg->setText(text(count(ShiftType::Morning, false)));
    nightOk->setText(text(count(ShiftType::Night, true)));
    nightNg->setText(text(count(ShiftType::Night, false)));
    const int ng = count(ShiftType::Total, false);
    // Production is OK plus NG, and it is also the base of the rate: 95 OK and 5 NG give 100 and
    // 5%.
    const int production = count(ShiftType::Total, true) + ng;
    totalProduction->setText(text(production));
    totalNg->setText(text(ng));
    ngRate->setText(NgRate(ng, production));
    morningChart->modifyDataAxisY(hours(ShiftType::Morning, true), hours(ShiftType::Morning, false));
    nightChart->modifyDataAxisY(hours(ShiftType::Night, true), hours(ShiftType::Night, false));
}

void CameraStatisticsWidget::showEvent(QShowEvent* event)
{
    // A tab widget shows a page when its tab is selected, so switching tabs brings the new panel
    // up to date here.
    updateData();
    QWidget::showEvent(event);
}

// ---------------------------------------------------------------------------------------------------

CamereaTabWidget::CamereaTabWidget(int camera_, QWidget* parent) : QTabWidget(parent), camera(camera_)
{
    const int sysFun = gpWPara ? gpWPara->sysFun : SYSFUN_STANDARD;
    // Index of the first detection's name in the text table; detection tab j takes entry first + j
    // - 1, so the names of a mode must lie in one consecutive run.
    int first = 263;
    if (sysFun == SYSFUN_TWO_COLOR || sysFun == SYSFUN_TURNTABLE)
        first = 372;
    else if (sysFun == SYSFUN_MULTI_DET)
        first = 477;
    // A camera record holds eight detections, hence the upper bound.
    const int detections = std::clamp(gDNum, 0, 8);
    for (int j = 0; j <= detections; ++j) {
        // The first tab is the sum over all detections, index 8; the rest follow from 0: j = 0
        // gives 8, j = 1 gives 0, j = 8 gives 7.
        auto* panel = new CameraStatisticsWidget(camera, (j + 8) % 9, this);
        panels << panel;
        addTab(panel, j == 0 ? QStringLiteral("所有检测") : gaLanStr[1005][gLan].arg(gaLanStr[first + j - 1][gLan]));
    }
}

void CamereaTabWidget::updateData()
{
    if (auto* panel = qobject_cast<CameraStatisticsWidget*>(currentWidget()))
        panel->updateData();
}

// ---------------------------------------------------------------------------------------------------

StatisticsWidget::StatisticsWidget(QWidget* parent) : QWidget(parent)
{
    const Sizes s = LayoutSizes();
    const QRect screen = ScreenRect();
    setGeometry(screen);
    setFixedSize(screen.size());

    const int margin = 10;
    // What the day list, the margins and the gaps leave over: at 1920 by 1080 in the large layout
    // that is 1738 by 980.
    const int tabAreaW = screen.width() - s.listW - 2 * margin - 12;
    const int tabAreaH = screen.height() - s.buttonH - 2 * margin - 30;
    const QString style = TabStyle(s);

    cameraTabs = new QTabWidget(this);
    cameraTabs->setFixedSize(tabAreaW, tabAreaH);
    cameraTabs->setStyleSheet(style);
    const int cameras = std::clamp(numCamera, 0, 8);
    for (int i = 0; i <= cameras; ++i) {
        // The same turn as for the detections: tab 0 is camera index 8, all cameras, and tab 1 is
        // camera index 0.
        auto* tab = new CamereaTabWidget((i + 8) % 9, cameraTabs);
        tab->setStyleSheet(style);
        tabs << tab;
        cameraTabs->addTab(tab, i == 0 ? QStringLiteral("所有相机") : QStringLiteral("%1号相机 ").arg(i));
    }

    dayList = new QListWidget(this);
    dayList->setFixedHeight(tabAreaH);
    dayList->setFixedWidth(s.listW);
    dayList->setFont(PanelFont());
    // This signal comes from clicks only, not from setCurrentRow, which is why updateList calls
    // UpdateRecord itself.
    connect(dayList, &QListWidget::itemClicked, this, &StatisticsWidget::UpdateRecord);

    returnButton = new ColorButton(gaLanStr[58][gLan], this);
    returnButton->setFixedSize(s.buttonW, s.buttonH);
    exportButton = new ColorButton(gaLanStr[326][gLan], this);
    exportButton->setFixedSize(s.buttonW, s.buttonH);
    connect(returnButton, &QPushButton::clicked, this, &StatisticsWidget::SlotConfirm);
    connect(exportButton, &QPushButton::clicked, this, &StatisticsWidget::SlotExportData);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->addWidget(dayList, 0, 0, 15, 1, Qt::AlignTop);
    grid->addWidget(cameraTabs, 0, 1, 15, 10, Qt::AlignTop);
    grid->addWidget(exportButton, 15, 0, 1, 11, Qt::AlignRight);
    grid->addWidget(returnButton, 15, 1, 1, 11, Qt::AlignCenter);

    dbListRes = QSqlDatabase::contains(kListConnection) ? QSqlDatabase::database(kListConnection, false)
                                                        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kListConnection);

    // The store counts on the image writer thread: its news reach the screen as queued calls.
    if (gpResStatisticsParam) {
        connect(gpResStatisticsParam, &ResStatisticsParam::counted, this, &StatisticsWidget::checkUpdate,
                Qt::QueuedConnection);
        connect(gpResStatisticsParam, &ResStatisticsParam::dayChanged, this, &StatisticsWidget::updateList,
                Qt::QueuedConnection);
    }
}

StatisticsWidget::~StatisticsWidget()
{
    if (dbListRes.isOpen())
        dbListRes.close();
    // removeDatabase expects that no handle to the connection is left, so the member is emptied
    // before the name is removed.
    dbListRes = QSqlDatabase();
    QSqlDatabase::removeDatabase(kListConnection);
}

void StatisticsWidget::showEvent(QShowEvent* event)
{
    // Each showing starts again at the current day, with the archive folder read afresh.
    updateList();
    QWidget::showEvent(event);
}

void StatisticsWidget::updateList()
{
    dayList->clear();
    dayList->addItem(gpResStatisticsParam ? gpResStatisticsParam->CurDate() : QString());
    const QStringList days = statfiles::ArchivedDays();
    // Row 0 is the current day; the archive is walked backwards, so the newest archived day comes
    // next.
    for (auto day = days.crbegin(); day != days.crend(); ++day)
        dayList->addItem(*day);
    dayList->setCurrentRow(0);
    UpdateRecord(dayList->item(0));
}

void StatisticsWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!item || !gpResStatisticsParam)
        return;
    // The row, not the text, tells the current day from an archived one: the current day comes
    // from the store's memory, the others from their files.
    if (dayList->row(item) == 0) {
        gpResStatisticsParam->setFindCount();
    } else {
        // Read-only, so a day that has gone is not made again as an empty file.
        if (!statfiles::OpenDayReadOnly(dbListRes, kListConnection, statfiles::ArchivedDayFile(item->text())))
            return;
        // The query is made and used on the GUI thread, the thread this connection belongs to.
        gpResStatisticsParam->setFindCount(QSqlQuery(dbListRes));
    }
    if (auto* tab = qobject_cast<CamereaTabWidget*>(cameraTabs->currentWidget()))
        tab->updateData();
}

void StatisticsWidget::checkUpdate()
{
    // A hidden screen is brought up to date when it is shown.
    if (!isVisible() || dayList->currentRow() != 0 || !gpResStatisticsParam)
        return;
    gpResStatisticsParam->setFindCount();
    if (auto* tab = qobject_cast<CamereaTabWidget*>(cameraTabs->currentWidget()))
        tab->updateData();
}

// Hiding keeps the widget, its connection and its signal links for the next showing.
void StatisticsWidget::SlotConfirm() { hide(); }

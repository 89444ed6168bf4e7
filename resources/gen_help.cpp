// Draws the operator's help pictures: one full-screen page per subject, in simplified Chinese into
// OUTDIR/help/ and in English into OUTDIR/help-en/. The seventh page (page 6, "07-...") is the alarm
// page that the alarm panel's help opens. The top-left corner of every page stays empty: the viewer
// covers it with its buttons.
// Usage: gen-help OUTDIR
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

constexpr int kW = 1920, kH = 1080;
const QColor kInk(0xee, 0xf2, 0xf6);
const QColor kCyan(0x00, 0xff, 0xff);
const QColor kYellow(0xff, 0xe0, 0x40);
const QColor kPanel(0x1c, 0x28, 0x34);
const QColor kFrame(0x6c, 0x8c, 0xaa);
const QColor kOk(0x30, 0xc0, 0x50);
const QColor kNg(0xe0, 0x30, 0x30);

// Sizes are in pixels, not points, so text keeps its proportion to the drawing whatever resolution
// the platform reports. When the named family is not installed Qt picks a substitute, whose widths
// and Chinese glyphs may differ.
QFont Font(int px, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Both languages of one text.
struct Tr {
    const char* zh;
    const char* en;
    QString in(bool english) const { return QString::fromUtf8(english ? en : zh); }
};

// A labelled box of the schematic.
void Box(QPainter& p, const QRect& r, const QString& text, QColor fill = kPanel, QColor pen = kFrame, int px = 26)
{
    // One pen serves the outline and the words, so it changes from the frame colour to the ink
    // between the two. The painter keeps this fill, ink and font afterwards; the next shape has to
    // set its own.
    p.setPen(QPen(pen, 3));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    p.setPen(kInk);
    p.setFont(Font(px));
    p.drawText(r.adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void Arrow(QPainter& p, QPoint a, QPoint b, QColor c = kYellow)
{
    p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
    // The line runs from the tip b back to the tail a, and setLength() and setAngle() keep its
    // start, so both head strokes grow out of the tip. For an arrow straight down the line points
    // up, which Qt counts as 90 degrees, and the 22 px strokes leave at 118 and 62 degrees.
    const QLineF l(b, a);
    QLineF side = l;
    side.setLength(22);
    side.setAngle(l.angle() + 28);
    QLineF other = l;
    other.setLength(22);
    other.setAngle(l.angle() - 28);
    p.drawLine(side);
    p.drawLine(other);
}

// The station's screen in miniature: `views` camera cells, optionally the menu bar.
void Screen(QPainter& p, const QRect& r, int views, bool menu, const std::function<void(QPainter&, QRect, int)>& cell)
{
    p.setPen(QPen(kFrame, 4));
    p.setBrush(QColor(0x0c, 0x10, 0x14));
    p.drawRect(r);
    // On the 820 x 740 figure the menu takes 820 / 6 = 136 px, leaving a camera area of 672 x 728.
    // Without a menu the area keeps the whole width inside the 6 px margin.
    const int menuW = menu ? r.width() / 6 : 0;
    const QRect area = r.adjusted(6, 6, -6 - menuW, -6);
    // Two columns from two views up, with the row count rounded up: 3 views give (3 + 2 - 1) / 2 =
    // 2 rows, the last one half empty. No views gives 0 rows, but the loop that divides by rows
    // then does not run.
    const int cols = views > 1 ? 2 : 1, rows = (views + cols - 1) / cols;
    for (int i = 0; i < views; ++i) {
        // Multiplying before dividing takes each start from the full width, so rounding does not
        // add up. With four views in the 672 x 728 area, cell 3 starts 336 px right and 364 px
        // down and measures 330 x 358; the 6 px taken off form the gaps.
        const QRect c(area.x() + (i % cols) * area.width() / cols, area.y() + (i / cols) * area.height() / rows,
                      area.width() / cols - 6, area.height() / rows - 6);
        QLinearGradient g(c.topLeft(), c.bottomRight());
        g.setColorAt(0, QColor(0x50, 0x58, 0x60));
        g.setColorAt(1, QColor(0x28, 0x2c, 0x30));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(c);
        // A mould face: two cavities.
        p.setBrush(QColor(0x80, 0x88, 0x90));
        p.drawEllipse(c.center() - QPoint(c.width() / 5, 0), c.width() / 9, c.height() / 6);
        p.drawEllipse(c.center() + QPoint(c.width() / 5, 0), c.width() / 9, c.height() / 6);
        // An empty function is allowed and must be tested for, as calling one throws. The callback
        // paints over the finished cell and finds the painter without a pen and with the cavity
        // brush, so it sets both itself.
        if (cell)
            cell(p, c, i);
    }
    if (menu) {
        const QRect bar(r.right() - menuW, r.y() + 6, menuW - 6, r.height() - 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x24, 0x34, 0x44));
        p.drawRect(bar);
        // Eight buttons share the height below the top 50 px. A bar of 728 gives 668 / 8 = 83 px a
        // slot and 75 px a button; the last ends at 50 + 584 + 75 = 709, inside the bar.
        for (int k = 0; k < 8; ++k) {
            p.setBrush(QColor(0x4f, 0x6a, 0x85));
            p.drawRoundedRect(QRect(bar.x() + 8, bar.y() + 50 + k * (bar.height() - 60) / 8, bar.width() - 16,
                                    (bar.height() - 60) / 8 - 8),
                              6, 6);
        }
    }
}

struct Page {
    const char* file;
    Tr title;
    // Draw() stacks these from y = 260 and does not check the bottom edge, so the wrapped heights
    // plus the 36 px gaps have to fit in the remaining 820 px, in both languages.
    std::vector<Tr> points;
    std::function<void(QPainter&, const QRect&, bool)> figure;  // drawn into the left half
};

// The order here is the page order: main() numbers a page by its place in the vector, while the
// prefix in its file name is typed by hand, so both change together when a page is added or moved.
std::vector<Page> Pages()
{
    std::vector<Page> pages;
    pages.push_back(
        {"01-main-screen",
         {"主画面", "The main screen"},
         {{"每个相机一个画面；多个相机时排成网格。", "One view per camera; several cameras are shown in a grid."},
          {"触摸相机画面，右侧显示菜单；最后一次触摸2分钟后菜单自动隐藏。",
           "Touch a camera view to show the menu at the right; it hides 2 minutes after the last touch."},
          {"触摸菜单顶部的标志可折叠或展开菜单。", "Touch the logo at the top of the menu to fold or unfold it."},
          {"画面上方显示相机号、检测次序和结果；红框表示报警。",
           "Each view shows its camera, its detection and the result; a red frame marks an alarm."},
          {"单独显示一个相机时，可用左侧按钮放大和移动画面。",
           "With one camera shown alone, the buttons at the left zoom and move the picture."}},
         [](QPainter& p, const QRect& r, bool) { Screen(p, r, 4, true, {}); }});
    pages.push_back(
        {"02-menu-bar",
         {"菜单按钮", "The menu buttons"},
         {{"多画面：回到全部相机的网格。", "Multi-screen: back to the grid of all cameras."},
          {"停止检测 / 开始检测：停止或恢复对模具的检测。", "Stop / Start Detection: stops or resumes watching the mould."},
          {"系统参数：打开设置画面（需要密码时先输入密码）。",
           "System Param: opens the settings (asks for the password when one is in use)."},
          {"采样：用当前画面重新制作模板。", "Sample: makes the templates again from the live pictures."},
          {"区域设置：绘制和编辑检测区域。", "Area Settings: draw and edit the regions that are inspected."},
          {"统计、跳过检测、帮助、手动拍照。", "Statistics, skipping detections, this help, manual snapshots."}},
         [](QPainter& p, const QRect& r, bool english) {
             static const Tr names[] = {{"多画面", "Multi-screen"},  {"停止检测", "Stop Detection"},
                                        {"系统参数", "System Param"}, {"采样 1#、2#", "Sample 1#、2#"},
                                        {"区域设置", "Area Settings"}, {"统计", "statistics"},
                                        {"帮助", "Help"}};
             const int h = r.height() / 8;
             for (int i = 0; i < 7; ++i)
                 Box(p, QRect(r.x() + r.width() / 4, r.y() + i * (h + 8), r.width() / 2, h),
                     names[i].in(english), QColor(0x4f, 0x6a, 0x85), QColor(0xdd, 0xe6, 0xee), 30);
         }});
    pages.push_back(
        {"03-detection-cycle",
         {"检测与机器", "Detection and the machine"},
         {{"开模信号到达后，经过设定的延时，系统拍下最新画面并与模板比较。",
           "When the mould opens, the station waits the set delay, then compares the newest picture with its templates."},
          {"OK：允许合模或顶针，机器继续生产。", "OK: the machine may close the mould or eject, production goes on."},
          {"NG：按设定次数重检；仍然NG时停止机器并报警。",
           "NG: re-detected the set number of times; still NG, the machine is held and the alarm raised."},
          {"IO板或相机出现故障时，机器保持停止。", "While the IO board or a camera has a fault, the machine stays held."}},
         [](QPainter& p, const QRect& r, bool english) {
             const int bw = r.width() * 2 / 5, bh = 110, x = r.x() + (r.width() - bw) / 2;
             const Tr steps[] = {{"开模信号", "Mould open"}, {"延时", "Delay"}, {"检测", "Detection"}};
             for (int i = 0; i < 3; ++i) {
                 Box(p, QRect(x, r.y() + i * 190, bw, bh), steps[i].in(english), kPanel, kFrame, 34);
                 if (i < 2)
                     Arrow(p, QPoint(x + bw / 2, r.y() + i * 190 + bh), QPoint(x + bw / 2, r.y() + (i + 1) * 190));
             }
             // With r.y() at 260 this is 890, and the 110 px boxes end at 1000, exactly the bottom
             // of the figure. A taller box or a longer step would run out of it.
             const int y = r.y() + 3 * 190 + 60;
             Box(p, QRect(r.x(), y, bw, bh), english ? QStringLiteral("OK: close / eject") : QStringLiteral("OK：合模 / 顶针"),
                 QColor(0x10, 0x40, 0x18), kOk, 32);
             Box(p, QRect(r.right() - bw, y, bw, bh), english ? QStringLiteral("NG: hold + alarm") : QStringLiteral("NG：停机 + 报警"),
                 QColor(0x48, 0x10, 0x10), kNg, 32);
             Arrow(p, QPoint(x + bw / 2, r.y() + 2 * 190 + bh), QPoint(r.x() + bw / 2, y), kOk);
             Arrow(p, QPoint(x + bw / 2, r.y() + 2 * 190 + bh), QPoint(r.right() - bw / 2, y), kNg);
         }});
    pages.push_back(
        {"04-area-settings",
         {"区域设置", "Area Settings: the regions"},
         {{"选择相机和检测次序，再选择矩形、圆或多边形工具，在画面上拖动绘制区域。",
           "Choose the camera and the detection, then the rectangle, circle or polygon tool, and drag on the picture."},
          {"触摸区域将其选中；拖动可移动，拖动角点可改变大小。",
           "Touch a region to select it; drag it to move it, drag a corner to resize it."},
          {"复制、删除和全部删除按钮作用于选中的区域。",
           "Copy, delete and delete-all act on the selected region."},
          {"修改完成后按保存；不保存则离开时修改无效。",
           "Press Save when done; leaving without saving drops the changes."}},
         [](QPainter& p, const QRect& r, bool) {
             Screen(p, r, 1, false, [](QPainter& q, QRect c, int) {
                 // Screen() leaves its cavity brush set; without clearing it the three outlines
                 // would be filled and hide the mould face.
                 q.setBrush(Qt::NoBrush);
                 q.setPen(QPen(kOk, 5));
                 q.drawRect(QRect(c.x() + c.width() / 8, c.y() + c.height() / 4, c.width() / 4, c.height() / 2));
                 q.setPen(QPen(kYellow, 5, Qt::DashLine));
                 q.drawEllipse(QPoint(c.x() + c.width() * 7 / 10, c.center().y()), c.width() / 7, c.width() / 7);
                 QPainterPath path;
                 path.moveTo(c.x() + c.width() * 0.45, c.bottom() - 40);
                 path.lineTo(c.x() + c.width() * 0.60, c.bottom() - 120);
                 path.lineTo(c.x() + c.width() * 0.75, c.bottom() - 50);
                 path.closeSubpath();
                 q.setPen(QPen(kCyan, 5));
                 q.drawPath(path);
             });
         }});
    pages.push_back(
        {"05-region-functions",
         {"区域功能", "What a region does"},
         {{"缺陷、斑点：与模板比较，找出残留和异物。", "Defect, spot: compared with the template, find leftovers and foreign bodies."},
          {"忽略区域：不参与比较（例如会动的部件）。", "Ignore area: left out of the comparison (moving parts, for example)."},
          {"定位区域：使画面与模板对齐。", "Position: aligns the picture with the template."},
          {"黑区、白区、白点数：按亮度判断。", "Black area, white area, white count: judged by brightness."},
          {"相似度、方向、距离：按形状和尺寸判断。", "Similarity, direction, distance: judged by shape and size."},
          {"每个区域有三个参数，数值越小越灵敏。", "Each region has three parameters; smaller values are more sensitive."}},
         [](QPainter& p, const QRect& r, bool english) {
             const Tr f[] = {{"缺陷", "Defect"},   {"斑点", "Spot"},       {"忽略", "Ignore"},
                             {"定位", "Position"}, {"黑区", "Black area"}, {"白区", "White area"},
                             {"相似度", "Similarity"}, {"白点数", "White count"}, {"方向", "Direction"},
                             {"距离", "Distance"}};
             // Two columns 20 px apart and five rows 10 px apart fill the figure exactly: bw is
             // 400, bh is 140, and the last row ends at 4 * 150 + 140 = 740. Index 2, Ignore, gets
             // the yellow frame by its position, so reordering the names means changing that test.
             const int bw = (r.width() - 20) / 2, bh = (r.height() - 40) / 5;
             for (int i = 0; i < 10; ++i)
                 Box(p, QRect(r.x() + (i % 2) * (bw + 20), r.y() + (i / 2) * (bh + 10), bw, bh), f[i].in(english),
                     kPanel, i == 2 ? kYellow : kFrame, 32);
         }});
    pages.push_back(
        {"06-templates",
         {"模板", "Templates"},
         {{"模板是模具干净时的画面，每个相机的每次检测各有模板。",
           "A template is a picture of the clean mould, one set per camera and detection."},
          {"菜单的采样按钮用当前画面重新制作模板。", "The menu's Sample buttons make the templates again from the live picture."},
          {"区域设置中可以浏览、添加和删除模板。", "Area Settings browses, adds and deletes templates."},
          {"模板数量在高级参数中设置。", "The number of templates is set on the Advanced page."}},
         [](QPainter& p, const QRect& r, bool) {
             // Each screen is 700 x 600 and sits 60 px further right and down. Its opaque
             // background hides most of the one before, which makes a stack; the last ends at 820
             // x 720, still inside the figure.
             for (int i = 0; i < 3; ++i)
                 Screen(p, QRect(r.x() + i * 60, r.y() + i * 60, r.width() - 120, r.height() - 140), 1, false, {});
         }});
    pages.push_back(
        {"07-alarm",
         {"报警处理", "When an alarm stands"},
         {{"报警时机器停止，画面用红色标出与模板不同的位置。",
           "On an alarm the machine is held and the places that differ from the template are marked red."},
          {"先清理模具，再按重检：OK时报警解除，机器继续。",
           "Clear the mould, then press re-detection: when it is OK the alarm ends and the machine goes on."},
          {"不检测：本次不再检测，解除报警（可能需要密码）。",
           "Don't Detect: this cycle is not judged again and the alarm ends (may ask for the password)."},
          {"添加为模板：当前画面是正常的时候使用，今后不再报警。",
           "Add As Temp: when the picture is in fact good, it becomes a template and no longer alarms."},
          {"设置允许时，打开安全门也可解除报警。", "Where the setting allows it, opening the safety door also ends the alarm."}},
         [](QPainter& p, const QRect& r, bool) {
             Screen(p, r, 1, false, [](QPainter& q, QRect c, int) {
                 q.setBrush(Qt::NoBrush);
                 q.setPen(QPen(kNg, 10));
                 // A 10 px pen is centred on the outline, so the 5 px inset keeps the red frame
                 // from spilling outside the cell.
                 q.drawRect(c.adjusted(5, 5, -5, -5));
                 q.setBrush(kNg);
                 q.setPen(Qt::NoPen);
                 // Three tenths of the width is the centre less a fifth, where Screen() puts the
                 // left cavity, so the marks land on it: 86 + 240 = 326 in this figure. Moving the
                 // cavities means moving these too.
                 q.drawEllipse(QPoint(c.x() + c.width() * 3 / 10, c.center().y() - 10), 18, 14);
                 q.drawEllipse(QPoint(c.x() + c.width() * 3 / 10 + 30, c.center().y() + 14), 10, 10);
             });
         }});
    pages.push_back(
        {"08-settings",
         {"设置画面", "The settings screen"},
         {{"六页：系统、相机、网络、输入输出、高级参数、操作记录。",
           "Six pages: system, camera, network, input/output, advanced and the operation record."},
          {"网络、输入输出和高级参数需要维护密码。", "Network, input/output and advanced ask for the maintenance code."},
          {"修改后按确定才生效；不按确定离开则修改无效。",
           "Changes take effect only with Confirm; leaving without it drops them."},
          {"相机的曝光和增益修改后立即在画面上看到效果。",
           "Exposure and gain of a camera show their effect on the live picture at once."}},
         [](QPainter& p, const QRect& r, bool english) {
             Box(p, r.adjusted(0, 0, 0, -130), QString(), kPanel, kFrame);
             const Tr tabs[] = {{"系统", "System"}, {"相机", "Camera"}, {"网络", "Network"},
                                {"输入输出", "IO"},  {"高级", "Advanced"}, {"确定", "Confirm"}};
             // Five gaps of 10 px come off first: 770 / 6 = 128, and the sixth box ends at 5 * 138
             // + 128 = 818 of 820.
             const int bw = (r.width() - 50) / 6;
             for (int i = 0; i < 6; ++i)
                 Box(p, QRect(r.x() + i * (bw + 10), r.bottom() - 110, bw, 100), tabs[i].in(english),
                     QColor(0x4f, 0x6a, 0x85), QColor(0xdd, 0xe6, 0xee), 26);
         }});
    pages.push_back(
        {"09-groups-and-usb",
         {"参数组与U盘", "Parameter groups and the USB disk"},
         {{"参数组保存全部参数和模板；每副模具可存一组。",
           "A parameter group keeps all settings and templates; keep one per mould."},
          {"备份：输入名称后按备份。还原：选择参数组后按还原，系统重启。",
           "Backup: type a name and press Backup. Restore: choose the group, press Restore; the station restarts."},
          {"导出数据：把程序目录复制到U盘的一个带日期的文件夹。",
           "Export DT: copies the program folder into a dated folder on the USB disk."},
          {"更新程序：在U盘上选择更新包，系统重启后安装。",
           "Update PG: choose the update archive on the USB disk; it is installed at the restart."}},
         [](QPainter& p, const QRect& r, bool english) {
             Box(p, QRect(r.x(), r.y() + 60, r.width() * 2 / 5, 300), english ? QStringLiteral("Station") : QStringLiteral("检测站"), kPanel, kFrame, 36);
             Box(p, QRect(r.right() - r.width() * 2 / 5, r.y() + 60, r.width() * 2 / 5, 300), english ? QStringLiteral("USB disk") : QStringLiteral("U盘"),
                 kPanel, kYellow, 36);
             Arrow(p, QPoint(r.x() + r.width() * 2 / 5 + 10, r.y() + 170), QPoint(r.right() - r.width() * 2 / 5 - 10, r.y() + 170));
             Arrow(p, QPoint(r.right() - r.width() * 2 / 5 - 10, r.y() + 260), QPoint(r.x() + r.width() * 2 / 5 + 10, r.y() + 260), kCyan);
         }});
    pages.push_back(
        {"10-statistics",
         {"生产统计", "Production statistics"},
         {{"每小时统计每个相机和检测次序的OK与NG数量。", "OK and NG are counted per hour, camera and detection."},
          {"统计日从早上8点开始；可选择白班或夜班。", "A statistics day starts at 08:00; day and night shifts can be chosen."},
          {"导出按钮把统计写成Excel文件保存到U盘。", "Export writes the counts as an Excel workbook onto the USB disk."}},
         [](QPainter& p, const QRect& r, bool) {
             p.setPen(QPen(kFrame, 4));
             p.drawLine(r.bottomLeft(), r.bottomRight());
             p.drawLine(r.bottomLeft(), r.topLeft());
             const int n = 12, bw = r.width() / n;
             for (int i = 0; i < n; ++i) {
                 // Made-up heights from a fixed formula, so the picture is the same on each run.
                 // The remainders keep OK between 120 and 419 px and NG between 10 and 69, well
                 // under the 740 px axis; i = 6 gives 138 and 52.
                 const int ok = 120 + (i * 53) % 300, ng = 10 + (i * 17) % 60;
                 // y grows downwards, so a bar starts its own height above the axis. With bw = 68
                 // the green bar covers 8 to 36 of its slot and the red one 36 to 60, leaving a
                 // gap before the next pair.
                 p.fillRect(QRect(r.x() + i * bw + 8, r.bottom() - ok, bw / 2 - 6, ok), kOk);
                 p.fillRect(QRect(r.x() + i * bw + bw / 2 + 2, r.bottom() - ng, bw / 2 - 10, ng), kNg);
             }
         }});
    return pages;
}

QImage Draw(const Page& page, int number, int total, bool english)
{
    // Declared before the painter so that the painter, destroyed first, does not outlive the image
    // it draws on.
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, kH);
    g.setColorAt(0, QColor(0x10, 0x1c, 0x28));
    g.setColorAt(1, QColor(0x22, 0x34, 0x46));
    // A new QImage has undefined pixels; this fill covers them, so it has to come before the rest.
    p.fillRect(img.rect(), g);

    // Title below the viewer's button strip, page number at the top right.
    p.setPen(kCyan);
    p.setFont(Font(60, true));
    p.drawText(QRect(80, 100, kW - 160, 90), Qt::AlignLeft | Qt::AlignVCenter, page.title.in(english));
    p.setPen(kInk);
    p.setFont(Font(30));
    p.drawText(QRect(kW - 400, 20, 360, 50), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1 / %2").arg(number).arg(total));
    p.fillRect(QRect(80, 200, kW - 160, 4), kFrame);

    // The figure on the left, the points on the right.
    const QRect figure(80, 260, 820, 740);
    // A figure may leave its pen, brush and font behind, as the code below sets its own, but it
    // must undo a transform or clip, which would shift or cut the text column.
    if (page.figure)
        page.figure(p, figure, english);
    QRect text(980, 260, kW - 980 - 80, 0);
    for (const Tr& point : page.points) {
        p.setFont(Font(38));
        // Measures the wrapped text first, in a rectangle tall enough not to limit it. The font
        // must already be set, and width and flags must match the drawText() below; otherwise the
        // lines break elsewhere and the next point is placed wrongly.
        const QRect need = p.fontMetrics().boundingRect(QRect(text.x() + 50, 0, text.width() - 50, 2000),
                                                        Qt::TextWordWrap, point.in(english));
        p.setBrush(kYellow);
        p.setPen(Qt::NoPen);
        // 26 px below the top is about the middle of the first line at this font size, so the
        // bullet stays there however far the text wraps.
        p.drawEllipse(QPoint(text.x() + 16, text.y() + 26), 10, 10);
        p.setPen(kInk);
        p.drawText(QRect(text.x() + 50, text.y(), text.width() - 50, need.height()), Qt::TextWordWrap,
                   point.in(english));
        // A first point 100 px high puts the second at 260 + 100 + 36 = 396.
        text.translate(0, need.height() + 36);
    }
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts need a QGuiApplication, and that needs a Qt platform plugin: on a machine without a
    // display it must be told to use the offscreen one.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-help OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::vector<Page> pages = Pages();
    for (bool english : {false, true}) {
        const QString folder = out.filePath(english ? QStringLiteral("help-en") : QStringLiteral("help"));
        QDir().mkpath(folder);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QString file = QDir(folder).filePath(QLatin1String(pages[i].file) + QStringLiteral(".png"));
            // save() takes the format from the suffix. Pages count from 1 on the picture, so index
            // 6 is drawn as 7 / 10. A failure stops the run at once, leaving the pictures already
            // written.
            if (!Draw(pages[i], int(i) + 1, int(pages.size()), english).save(file)) {
                std::fprintf(stderr, "gen-help: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}

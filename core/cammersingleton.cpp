/*
 * Moves one camera's ROI set between memory and its database table, and derives masks and image
 * boxes from the stored shapes. Each detection has one row with its count and cavity flags, and
 * each ROI one row of blank-separated numbers. RoiRowValue writes that text and LoadRoiRow reads
 * it back, so the two must keep the same order of numbers. Load reads the whole table before it
 * fills the set and builds the masks; Save compares the set with the row names present to update,
 * insert or delete. Both take the query from outside, and the two file methods choose which one.
 */
#include "core/cammersingleton.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "view/cammerwidget.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The blank-separated decimal numbers of a stored value; a number that is missing or not a number
// reads as 0. Read in place: a polygon row holds up to 16,000 numbers.
class Numbers {
public:
    explicit Numbers(const QString& value) : text_(value) {}
    int nextInt()
    {
        bool ok = false;
        const int v = next().toInt(&ok);
        return ok ? v : 0;
    }
    // A 32-bit unsigned number (a negative one is taken as its two's complement).
    quint32 nextU32()
    {
        // Parsed with 64 bits, since toInt would refuse a packed value above 2147483647. A stored
        // -1 becomes 4294967295.
        bool ok = false;
        const qlonglong v = next().toLongLong(&ok);
        return ok ? quint32(quint64(v) & 0xffffffffu) : 0u;
    }
    // A coordinate clamped into the image (isX 1: width, 0: height).
    int nextCoordinate(int isX)
    {
        int v = nextInt();
        CheckInRange(&v, isX);
        return v;
    }

private:
    // Returns a view into text_, so no number is copied out. Past the end the view is empty and
    // its conversion fails, which is why a row that is too short reads as if filled up with zeros.
    QStringView next()
    {
        const qsizetype n = text_.size();
        while (pos_ < n && text_.at(pos_).isSpace())
            ++pos_;
        const qsizetype start = pos_;
        while (pos_ < n && !text_.at(pos_).isSpace())
            ++pos_;
        return QStringView(text_).mid(start, pos_ - start);
    }
    const QString text_;  // shared with the caller's, not copied
    qsizetype pos_ = 0;
};

bool validIndex(int d, int r) { return d >= 0 && d < ROI_DETECTS && r >= 0 && r < ROI_MAX; }

}  // namespace

CammerSingleton::CammerSingleton(int cam) : camera(cam) {}

QString CammerSingleton::TableName() const { return QStringLiteral("cammer%1").arg(camera); }
QString CammerSingleton::DetectRowName(int d) { return QStringLiteral("detect%1").arg(d); }
QString CammerSingleton::RoiRowName(int d, int r) { return QStringLiteral("ROI%1-%2").arg(d).arg(r); }

// Gives the count followed by the eight flags: two ROIs with only the second box checked read "2 0
// 2 0 0 0 0 0 0". Load takes them in this order.
QString CammerSingleton::DetectRowValue(int d) const
{
    QString v = QString::number(roiCount[d]);
    for (int i = 0; i < 8; ++i)
        v += QLatin1Char(' ') + QString::number(cavityFlags[d][i]);
    return v;
}

// Writes three parameters, function, shape, output, one head number and then the geometry. A
// rectangle (50, 50)-(100, 100) with parameters 3, 25, 100, function 0 and output 0 gives "3 25
// 100 0 1 0 0 50 50 100 100".
QString CammerSingleton::RoiRowValue(int d, int r) const
{
    QString v;
    for (int n : {roiPara1[d][r], roiPara2[d][r], roiPara3[d][r], roiFunc[d][r], roiShape[d][r], roiOutN[r]})
        v += QString::number(n) + QLatin1Char(' ');
    switch (roiShape[d][r]) {
    case ROI_SHAPE_RECT: {
        const ClustomRect& s = roiRect[d][r];
        // The leading 0 fills the place where a polygon has its point count; LoadRoiRow reads that
        // number for every shape.
        v += QStringLiteral("0 %1 %2 %3 %4").arg(s.x1).arg(s.y1).arg(s.x2).arg(s.y2);
        break;
    }
    case ROI_SHAPE_CIRCLE: {
        const Circle& s = roiCircle[d][r];
        // A negative radius must be stopped here: turned into an unsigned number it would set the
        // bits of the other radius as well.
        const quint32 outer = quint32(std::clamp(s.r1, 0, Circle::kMaxRadius));
        const quint32 inner = quint32(std::clamp(s.r2, 0, Circle::kMaxRadius));
        // Both radii share one number, the inner one in the upper 16 bits: inner 20 and outer 50
        // give 20 * 65536 + 50 = 1310770.
        v += QStringLiteral("0 %1 %2 %3").arg(s.cx).arg(s.cy).arg(inner << 16 | outer);
        break;
    }
    case ROI_SHAPE_POLYGON: {
        const RePolygon& s = roiPolygon[d][r];
        const int n = s.count();
        v += QString::number(n) + QLatin1Char(' ');
        for (int i = 0; i < n; ++i)
            v += QString::number(s.points[i].x()) + QLatin1Char(' ') + QString::number(s.points[i].y()) + QLatin1Char(' ');
        break;
    }
    default:
        // No head number or geometry is written; on loading the missing head reads as 0 and goes
        // unused.
        break;
    }
    return v;
}

void CammerSingleton::SetDefaultRoi(int d, int r)
{
    if (!validIndex(d, r))
        return;
    roiPara1[d][r] = 3;
    roiPara2[d][r] = 25;
    roiPara3[d][r] = 100;
    roiFunc[d][r] = ROI_FUNC_DEFECT;
    roiShape[d][r] = ROI_SHAPE_RECT;
    roiRect[d][r] = ClustomRect(50, 50, 100, 100);
    // RoiBox hands out the stored box without computing it, so the box has to be renewed whenever
    // the corners change.
    roiRect[d][r].setImageRect();
    // The output belongs to ROI number r in every detection, so this resets it for the others too.
    roiOutN[r] = 0;
}

cv::Mat CammerSingleton::RoiMask(int d, int r) const
{
    if (!validIndex(d, r))
        return cv::Mat();
    switch (roiShape[d][r]) {
    case ROI_SHAPE_RECT: return roiRect[d][r].UpdateMask();
    case ROI_SHAPE_CIRCLE: return roiCircle[d][r].UpdateMask();
    case ROI_SHAPE_POLYGON: return roiPolygon[d][r].UpdateMask();
    default: return cv::Mat();
    }
}

ImageBox CammerSingleton::RoiBox(int d, int r) const
{
    if (validIndex(d, r)) {
        switch (roiShape[d][r]) {
        case ROI_SHAPE_RECT: return roiRect[d][r].imageBox;
        case ROI_SHAPE_CIRCLE: return roiCircle[d][r].imageBox;
        case ROI_SHAPE_POLYGON: return roiPolygon[d][r].imageBox;
        default: break;
        }
    }
    // Bad indices and unknown shape codes both end here with an empty box.
    return ImageBox{0, 0, -1, -1};
}

// Reads the numbers in the order RoiRowValue writes them. The indices are not checked here; Load
// passes only d below ROI_DETECTS and r below a count it has checked.
void CammerSingleton::LoadRoiRow(int d, int r, const QString& value)
{
    Numbers in(value);
    roiPara1[d][r] = in.nextInt();
    roiPara2[d][r] = in.nextInt();
    roiPara3[d][r] = in.nextInt();
    roiFunc[d][r] = in.nextInt();
    roiShape[d][r] = in.nextInt();
    const int out = in.nextInt();
    roiOutN[r] = out >= 0 && out < ROI_OUTPUTS ? out : 0;
    const int head = in.nextInt();
    switch (roiShape[d][r]) {
    case ROI_SHAPE_RECT: {
        // Starts from a fresh shape, so members the row does not hold get their defaults and
        // nothing of the slot's earlier content stays.
        ClustomRect s;
        s.x1 = in.nextCoordinate(1);
        s.y1 = in.nextCoordinate(0);
        s.x2 = in.nextCoordinate(1);
        s.y2 = in.nextCoordinate(0);
        s.setImageRect();
        roiRect[d][r] = s;
        break;
    }
    case ROI_SHAPE_CIRCLE: {
        Circle s;
        s.cx = in.nextCoordinate(1);
        s.cy = in.nextCoordinate(0);
        const quint32 radii = in.nextU32();
        // Undoes the packing of RoiRowValue: 1310770 gives r1 = 50 from the lower half and r2 = 20
        // from the upper.
        s.r1 = int(radii & 0xffffu);
        s.r2 = int(radii >> 16);
        s.UpdateRect();
        s.setImageRect();
        roiCircle[d][r] = s;
        break;
    }
    case ROI_SHAPE_POLYGON: {
        // The head bounds the writes into points below, so it is checked before anything is
        // stored. The default also replaces the shape code, function and parameters read above: a
        // damaged polygon row comes back as a rectangle.
        if (head < 1 || head > RePolygon::kMaxPoints) {
            SetDefaultRoi(d, r);
            break;
        }
        RePolygon& s = roiPolygon[d][r];
        s.n = head;
        for (int i = 0; i < head; ++i) {
            const int x = in.nextCoordinate(1);
            const int y = in.nextCoordinate(0);
            s.points[i] = QPoint(x, y);
        }
        // The polygon is filled in place, so old points beyond the new count would remain. Sets
        // are compared byte for byte, and such leftovers would make two equal polygons differ.
        std::fill(s.points + head, s.points + RePolygon::kMaxPoints, QPoint());
        s.selected = 0;
        s.setImageRect();
        break;
    }
    default:
        // An unknown shape keeps no geometry; it gets no mask.
        break;
    }
}

void CammerSingleton::Load(QSqlQuery& query, cv::Mat (*masks)[ROI_MAX])
{
    const QString table = TableName();
    // The whole table at once; a row name that appears twice counts with its first value.
    QHash<QString, QString> rows;
    if (query.exec(QStringLiteral("SELECT name, value FROM ") + table)) {
        while (query.next()) {
            const QString name = query.value(0).toString();
            if (!rows.contains(name))
                rows.insert(name, query.value(1).toString());
        }
    } else {
        // A station without this camera's table: no ROI anywhere, nothing shown.
        qWarning() << "ROI set: cannot read" << table << query.lastError().text();
    }
    // Ends the read, as the same query is prepared again for the inserts below.
    query.finish();

    std::vector<std::pair<int, int>> loaded;  // (d, r) of every ROI loaded, for its mask
    for (int d = 0; d < ROI_DETECTS; ++d) {
        const auto detect = rows.constFind(DetectRowName(d));
        if (detect == rows.constEnd()) {
            // The row is created at once because Save only updates detect rows and would otherwise
            // have nothing to change.
            roiCount[d] = 0;
            query.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (name, value) VALUES (?, ?)"));
            query.addBindValue(DetectRowName(d));
            query.addBindValue(QStringLiteral("0"));
            query.exec();
            query.finish();
            continue;
        }
        Numbers in(detect.value());
        roiCount[d] = in.nextInt();
        for (int i = 0; i < 8; ++i)
            cavityFlags[d][i] = in.nextInt();
        // The count is the limit of the loop below and so of the array index r; 50 is accepted, 51
        // is not. The warning box is modal, so loading waits until it closes.
        if (roiCount[d] < 0 || roiCount[d] > ROI_MAX) {
            qWarning() << "ROI set:" << table << DetectRowName(d) << "holds the count" << roiCount[d];
            if (gpWarnBox)
                gpWarnBox->ShowModal(gaLanStr[0][gLan]);
            roiCount[d] = 0;
        }
        // ROI rows numbered at or above the count are left unread.
        for (int r = 0; r < roiCount[d]; ++r) {
            const auto row = rows.constFind(RoiRowName(d, r));
            if (row == rows.constEnd())
                SetDefaultRoi(d, r);
            else
                LoadRoiRow(d, r, row.value());
            loaded.emplace_back(d, r);
        }
    }
    if (!masks)
        return;
    // The masks are independent of each other: built side by side, so that a table of large
    // polygons does not hold up the start for long.
    cv::parallel_for_(cv::Range(0, int(loaded.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const auto [d, r] = loaded[size_t(i)];
            // Each pair is in the list once, so no two threads write the same slot. parallel_for_
            // returns when all ranges are done, so the masks are complete when Load ends.
            masks[d][r] = RoiMask(d, r);
        }
    });
}

void CammerSingleton::Save(QSqlQuery& query)
{
    const QString table = TableName();
    // The names present decide for each ROI row between update, insert and delete.
    QSet<QString> existing;
    if (query.exec(QStringLiteral("SELECT name FROM ") + table))
        while (query.next())
            existing.insert(query.value(0).toString());
    query.finish();

    // One transaction: a save that is cut short leaves the old set or the new one, never a mix, and
    // the few hundred rows are written at once rather than one disk sync each.
    const bool transaction = query.exec(QStringLiteral("BEGIN"));
    query.finish();
    // Every value and row name is bound; only the table name, made from the slot, is in the text.
    auto run = [&](const QString& sql, const QStringList& values) {
        query.prepare(sql);
        for (const QString& v : values)
            query.addBindValue(v);
        query.exec();
        query.finish();
    };
    // Both this statement and the insert take the value first and the name second, so one list of
    // values fits either.
    const QString update = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET value = ? WHERE name = ?");
    const QString insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (value, name) VALUES (?, ?)");
    const QString remove = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE name = ?");
    for (int d = 0; d < ROI_DETECTS; ++d) {
        const int count = std::clamp(roiCount[d], 0, int(ROI_MAX));
        // The detect row is only updated: loading made it.
        run(update, {DetectRowValue(d), DetectRowName(d)});
        for (int r = 0; r < count; ++r)
            run(existing.contains(RoiRowName(d, r)) ? update : insert, {RoiRowValue(d, r), RoiRowName(d, r)});
        // With a count of 3, rows 3 to 49 are deleted where they exist, so the table keeps no ROI
        // beyond the count.
        for (int r = count; r < ROI_MAX; ++r)
            if (existing.contains(RoiRowName(d, r)))
                run(remove, {RoiRowName(d, r)});
    }
    if (transaction) {
        if (!query.exec(QStringLiteral("COMMIT"))) {
            // The error text is read before ROLLBACK runs on the same query and replaces it. The
            // rollback closes a transaction left open by the failed commit, which would make the
            // next BEGIN fail.
            qWarning() << "ROI set: saving" << table << "failed:" << query.lastError().text();
            query.exec(QStringLiteral("ROLLBACK"));
        }
        query.finish();
    }

    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        for (int d = 0; d < ROI_DETECTS; ++d)
            gpNet->CNT_SendROIParam(camera, d);
}

void CammerSingleton::LoadDatafromFile(CammerWidget* owner)
{
    // Without an owner the set is loaded but no masks are built.
    cv::Mat(*masks)[ROI_MAX] = owner ? owner->activeMask : nullptr;
    if (gpWin) {
        // The main window's query is reused, so any result still being read from it is lost.
        Load(gpWin->paramQuery, masks);
        return;
    }
    // Before the main window exists (tools): a query on the same connection.
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("dbIn"), false));
    Load(query, masks);
}

void CammerSingleton::SaveDatatoFile()
{
    if (gpWin) {
        Save(gpWin->paramQuery);
        return;
    }
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("dbIn"), false));
    Save(query);
}

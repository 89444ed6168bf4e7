#include "statistics/myxls.h"

#include "core/mojuwizard.h"
#include "platform/clock.h"
#include "statistics/resstatistics.h"
#include "statistics/statisticsfiles.h"

#include <QDebug>
#include <QHash>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <optional>

Myxls* gpMyxls = nullptr;

namespace {

const QString kConnection = QStringLiteral("dbXls");

// OK and NG counts of the rows of one day file, by row name.
using DayRows = QHash<QString, QList<QList<int>>>;

QList<int> Hours(const QString& text)
{
    const std::array<int, 24> h = ResStatisticsParam::ParseValue(text);
    return QList<int>(h.begin(), h.end());
}

}  // namespace

Myxls::Myxls() { dbXls = statfiles::Connection(kConnection, QString()); }

Myxls::~Myxls()
{
    if (dbXls.isOpen())
        dbXls.close();
    dbXls = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

namespace {

// Reads the rows of a day file that `wanted` names, in one query; nothing when the file cannot be
// read.
std::optional<DayRows> ReadDay(QSqlDatabase& db, const QString& file, const std::function<bool(const QString&)>& wanted)
{
    std::optional<DayRows> rows;
    if (statfiles::OpenDayReadOnly(db, kConnection, file)) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select name, value1, value2 from resstatistics"))) {
            rows.emplace();
            while (q.next()) {
                const QString name = q.value(0).toString();
                if (wanted(name))
                    rows->insert(name, {Hours(q.value(2).toString()), Hours(q.value(1).toString())});
            }
        } else {
            qWarning() << "export: cannot read" << file << q.lastError().text();
        }
    }
    db.close();
    return rows;
}

QList<QList<int>> RowOf(const std::optional<DayRows>& rows, int camera, int detection)
{
    if (!rows)
        return {};
    return rows->value(QStringLiteral("C%1_D%2").arg(camera).arg(detection), {QList<int>(24, 0), QList<int>(24, 0)});
}

}  // namespace

QList<QList<int>> Myxls::laodRecord(const QString& dayFile, int camera, int detection)
{
    const QString name = QStringLiteral("C%1_D%2").arg(camera).arg(detection);
    return RowOf(ReadDay(dbXls, dayFile, [&](const QString& row) { return row == name; }), camera, detection);
}

void Myxls::setSheet(const QString&)
{
    for (int k = 0; k < std::clamp(numCamera, 0, 8); ++k)
        workbook.addSheet(QStringLiteral("Camera%1").arg(k));
}

void Myxls::insertHead()
{
    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet) {
        workbook.label(sheet, 0, 0, QStringLiteral("日期"));
        for (int c = 1; c <= 24; ++c)
            workbook.label(sheet, 0, c, QStringLiteral("%1:00").arg((c + 7) % 24));
    }
}

void Myxls::insertRes(int row, const QString& label, const QList<QList<int>>& detect1, int sheet)
{
    workbook.label(sheet, row, 0, label + QStringLiteral("-ok"));
    workbook.label(sheet, row + 1, 0, label + QStringLiteral("-ng"));
    // A day that could not be read keeps its labels and no numbers, rather than zeros that would
    // read as a day without production.
    if (detect1.size() < 2 || detect0.size() < 2)
        return;
    for (int c = 1; c <= 24; ++c) {
        const int h = (c + 7) % 24;
        workbook.number(sheet, row, c, detect1[1].value(h) + detect0[1].value(h));
        workbook.number(sheet, row + 1, c, detect1[0].value(h) + detect0[0].value(h));
    }
}

bool Myxls::save(const QString& fileName)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning() << "export: cannot create" << fileName << f.errorString();
        return false;
    }
    const QByteArray data = workbook.file();
    // The flush is checked on its own: a commit after a failed flush (a full disk) still reports
    // success, with the file cut short.
    if (f.write(data) != data.size() || !f.flush()) {
        qWarning() << "export: cannot write" << fileName << f.errorString();
        f.cancelWriting();
        f.commit();
        return false;
    }
    // commit() syncs the file to the disk before it takes the final name.
    if (!f.commit()) {
        qWarning() << "export: cannot finish" << fileName << f.errorString();
        return false;
    }
    return true;
}

bool Myxls::ImportRes(const QString& fileName)
{
    workbook = xls::Workbook();  // nothing of an earlier export stays
    detect0.clear();
    setSheet(QStringLiteral("sheet1"));
    insertHead();

    // The current day's name is the store's own, after it has rolled over if that was due, so
    // yesterday's counts are never exported under today's date. The current day and the list of
    // archived days are taken together while no count and no roll-over can change them; the archived
    // days are read afterwards, so the image writer does not wait for the whole export.
    ResStatisticsParam* store = gpResStatisticsParam;
    if (store)
        store->checkDate();
    // Detections 0 and 1 are the only ones exported.
    auto exported = [](const QString& row) { return row.endsWith(QLatin1String("_D0")) || row.endsWith(QLatin1String("_D1")); };
    QStringList labels;
    std::optional<DayRows> current;
    {
        std::unique_lock<std::recursive_mutex> hold;
        if (store)
            hold = store->HoldFiles();
        labels << (store ? store->CurDate()
                         : ResStatisticsParam::StatisticsDate(platform::now()).toString(QStringLiteral("yyyy-MM-dd")));
        current = ReadDay(dbXls, statfiles::CurrentFile(), exported);
        labels << statfiles::ArchivedDays();
    }
    for (int n = 0; n < labels.size(); ++n) {
        const std::optional<DayRows> rows = n == 0 ? current : ReadDay(dbXls, statfiles::ArchivedDayFile(labels[n]), exported);
        if (!rows)
            qWarning() << "export: the day" << labels[n] << "cannot be read; it is exported without counts";
        for (int k = 0; k < workbook.sheetCount(); ++k) {
            detect0 = RowOf(rows, k, 0);
            insertRes(1 + 2 * n, labels[n], RowOf(rows, k, 1), k);
        }
    }
    return save(fileName);
}

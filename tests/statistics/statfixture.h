#pragma once
// Shared set-up of the statistics tests: a fresh program directory per test with the empty-day
// template, a settable clock, a recording command runner, and helpers that read and write day files
// through connections of their own.
#include "statistics/resstatistics.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace platform {
class MemoryRunner;
}

namespace stattest {

// Hourly counts of one row: OK and NG.
struct Row {
    std::array<int, 24> ok{};
    std::array<int, 24> ng{};
};

// Local time of a day and hour:minute (seconds optional).
QDateTime At(const QDate& day, int hour, int minute = 0, int second = 0);
QDate Day(const char* isoDate);

class StatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The station's clock.
    void setNow(const QDateTime& t);
    // Makes the store (as the main window does) and keeps it in gpResStatisticsParam.
    ResStatisticsParam* makeStore();
    void dropStore();

    // Value texts of one row of a day file; empty when the file or row is missing.
    static QPair<QString, QString> rowText(const QString& file, const QString& name);
    // Writes a day file: the template with the given rows' counts.
    static void writeDay(const QString& file, const QMap<QString, Row>& rows);
    // Every row of a day file, read back.
    static QMap<QString, Row> readDay(const QString& file);

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
    platform::MemoryRunner* commands = nullptr;
    int savedNumCamera = 0;
    int savedDNum = 0;
};

}  // namespace stattest

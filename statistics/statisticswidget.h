#pragma once
// The statistics screen: the list of days (the current day first, then the archived days from the
// newest), one tab per camera plus an all-cameras tab, inside each one sub-tab per detection plus an
// all-detections sub-tab, and on each sub-tab the morning, night and total figures with an hourly
// bar chart for each shift. "Return" hides it, "Export DT" writes the workbook onto the USB disk.
// Everything shown comes from the statistics store's shown record (gpResStatisticsParam).
#include <QList>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QWidget>

class ColorButton;
class QLabel;
class QListWidget;
class QListWidgetItem;

// An hourly bar chart: a green OK bar and a red NG bar per hour, with their values and a legend.
class Histogram : public QWidget {
    Q_OBJECT
public:
    Histogram(QWidget* parent, QList<int> x, QList<int> ok, QList<int> ng);
    void modifyDataAxisY(QList<int> ok, QList<int> ng);

    QList<int> xLabels;
    QList<int> okValues;
    QList<int> ngValues;
    int barCount = 0;
    int maxY = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clcMaxY();
};

// The figures of one camera and detection (8: all).
class CameraStatisticsWidget : public QWidget {
    Q_OBJECT
public:
    CameraStatisticsWidget(int camera, int detection, QWidget* parent = nullptr);
    void updateData();

    // "25%" style rate of `ng` in `total`; "0%" without production.
    static QString NgRate(int ng, int total);

    int camera;
    int detection;
    Histogram* morningChart = nullptr;
    Histogram* nightChart = nullptr;
    QLabel* morningOk = nullptr;
    QLabel* morningNg = nullptr;
    QLabel* nightOk = nullptr;
    QLabel* nightNg = nullptr;
    QLabel* totalProduction = nullptr;
    QLabel* totalNg = nullptr;
    QLabel* ngRate = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// One camera (8: all): a sub-tab per detection, the all-detections one first.
class CamereaTabWidget : public QTabWidget {
    Q_OBJECT
public:
    CamereaTabWidget(int camera, QWidget* parent = nullptr);
    void updateData();

    int camera;
    QList<CameraStatisticsWidget*> panels;
};

class StatisticsWidget : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWidget(QWidget* parent = nullptr);
    ~StatisticsWidget() override;

    // Refills the day list and shows the current day.
    void updateList();
    // After a count: with the current day selected the shown panel takes the new figures.
    void checkUpdate();

    QTabWidget* cameraTabs = nullptr;
    QList<CamereaTabWidget*> tabs;
    QListWidget* dayList = nullptr;
    ColorButton* returnButton = nullptr;
    ColorButton* exportButton = nullptr;

public slots:
    void SlotConfirm();
    void SlotExportData();
    void UpdateRecord(QListWidgetItem* item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSqlDatabase dbListRes;
};

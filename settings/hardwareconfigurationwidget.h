#pragma once
// Read-only viewer of the station's hardware configuration: "conf.txt" on page 1 and, when it
// exists, "confnext.txt" on page 2, both read once when the main window is built. Each line of a
// file is a name and a value separated by a tab ("_" shown as a blank); a line without a value is
// a heading (cyan), the others are yellow; the row "Count" shows the number of cameras in use.
// Opened by "read configuration" on the settings screen; "Confirm" goes back to it.
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class ColorButton;
class MoJuWizard;
class QGridLayout;
class QLabel;

class HardwareConfigurationWidget : public QWidget {
    Q_OBJECT
public:
    using Rows = QList<QPair<QString, QString>>;

    explicit HardwareConfigurationWidget(MoJuWizard* parent);

    // Clear `rows` and fill them from conf.txt / confnext.txt of the working directory; false when
    // the file cannot be opened.
    static bool loadConfiguration(Rows& rows);
    static bool loadConfigurationnext(Rows& rows);
    // The rows of one configuration file.
    static bool LoadRows(const QString& file, Rows& rows);

    // Fields, in the order the viewer declares them.
    ColorButton* confirmButton1 = nullptr;
    ColorButton* nextButton1 = nullptr;
    ColorButton* confirmButton2 = nullptr;
    ColorButton* nextButton2 = nullptr;
    int page = 1;
    QWidget* page1 = nullptr;
    QWidget* page2 = nullptr;  // null without confnext.txt
    QLabel* countLabel1 = nullptr;
    QLabel* countLabel2 = nullptr;
    QGridLayout* grid1 = nullptr;
    QGridLayout* grid2 = nullptr;

public slots:
    void slotNextpage();
    void slotConfirm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // One page of rows with its two buttons; returns the page's grid.
    QWidget* BuildPage(const Rows& rows, int spacing, int nextColumn, QLabel** countLabel, QGridLayout** grid,
                       ColorButton** confirm, ColorButton** next);
};

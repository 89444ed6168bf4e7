#pragma once
// The IO status strip along the bottom of the main screen: one lamp per machine input and output
// with the signal's name, then the parameter group in use, the login state, the date and time and
// the machine cycle time; while the IO link to the board is not confirmed, the fault in red and the
// lamps crossed out (they show what the station wants, not what the machine sees). Touching the
// strip logs the operator out. It repaints coalesced (update) and scales its lamp pictures once.
#include <QDateTime>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class MoJuWizard;
class QPainter;

// Everything the strip shows, gathered from the station at each paint.
struct StripState {
    int inputs = 0;          // input word, bit n = input n+1 active
    int outputs = 0;         // output word as written, bit n = output n+1
    int sysFun = 0;
    int detectInput[9] = {};
    int shownIoCount = 4;
    bool prodPulseNoAlarm = false;
    bool passwordUsed = false;
    bool loggedIn = false;
    QString groupName;       // parameter group in use; empty or "default": not shown
    int cycleTime = 0;       // 0.1 s
    QDateTime now;
    QString linkFault;       // the IO link fault, empty while the link is confirmed
    const QString* names = nullptr;  // lamp names (gaName), 18 entries
};

// Sizes of the two layouts.
struct StripMetrics {
    int height, lampW, lampH, nameFont, statusFont, baseline, gap, groupFont;
    static StripMetrics For(int screenWidth);
};

// The status text "%1  Cycle %2S" for a cycle time in 0.1 s.
QString StripCycleText(const QDateTime& now, int cycleTime);

// Paints the strip for `state` on a strip `width` pixels wide (the layout from gShowW). `lamps` are
// the inactive and active lamp pictures already scaled to the lamp size (null: drawn plainly).
void PaintStrip(QPainter& p, const StripState& state, int width, const QPixmap* lamps);

class IOStatusWidget : public QWidget {
    Q_OBJECT
public:
    explicit IOStatusWidget(MoJuWizard* parent);

    // The state of the station now.
    static StripState Gather();
    // The name of parameter group `index`, from the settings screen's group list once it exists.
    static std::function<QString(int)> groupName;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap lamps_[2];  // scaled once to the lamp size
};

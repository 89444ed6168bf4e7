#pragma once
// The shared dialogs of the panel: fixed-size painted boxes without window decorations.
//  - WarnBox: a message and one Confirm button; modal (exec) or as a notice that does not wait
//    (show). Showing it lights a dark screen.
//  - ChooseBox: a question with Yes (exec returns 1) and No (exec returns 0).
//  - TimingWarnBox: the timed-alarm message; hiding it ends the timed alarm and its outputs.
//  - ModifyTimeWidget: the clock dialog (Confirm / Cancel around a date and time editor).
//  - ChooseCaliNumWidget: the choice of 4, 9 or 25 touch-calibration points.
// exec() of WarnBox and ChooseBox (and so of its variants) is answered by the dialog seam when
// one is set (widgets/dialogseam.h). A dialog derived from ChooseBox that is a form rather than a
// question should call QDialog::exec() itself.
#include <QDialog>
#include <QString>

class ColorButton;
class ComboBox;
class EditDateTime;
class QPainter;

// The geometry every box takes: 420 x 180 (screens up to 1024 wide) or 750 x 370, centred.
QRect SharedDialogGeometry();
// Makes `parent` the parent of a shared dialog or keypad, keeping its window flags (so a dialog
// stays a modal dialog window) plus `extra`; a box that was on screen stays on screen.
void AdoptByWindow(QWidget* w, QWidget* parent, Qt::WindowFlags extra = {});
// Draws `text` centred (or as `flags` say) in `band` in red, at `pixelSize` or smaller so that it
// fits the band; "\r\n" breaks lines.
void DrawDialogMessage(QPainter& p, const QRect& band, const QString& text, int pixelSize, int flags);

class WarnBox : public QDialog {
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent = nullptr);

    void setText(const QString& text);
    // Older spellings of the same operations, used across the station.
    void SetText(const QString& text) { setText(text); }
    void SetButtonText(const QString& text);
    QString Text() const { return message; }
    // setText, then show without waiting. While a modal message is on screen the notice waits
    // until that message is answered: it never replaces it.
    void ShowNotice(const QString& text);
    // Takes the box down only while it shows this notice (and drops the notice if it waits).
    void HideNotice(const QString& text);
    // A notice that stands as long as its condition (an IO link fault, a lost camera): shown as
    // ShowNotice shows it, and shown again after any hide of the box while it stands, until it
    // is ended or the operator confirms it.
    void RaiseStanding(const QString& text);
    // Ends a standing notice and takes it down if it is on screen.
    void EndStanding(const QString& text);
    // setText, then exec. A standing notice the message covers comes back once it is answered.
    int ShowModal(const QString& text);

    int exec() override;

    ColorButton* confirmButton = nullptr;
    QString message;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    // Shows the newest standing notice the operator has not confirmed, once the event loop runs
    // again, unless the box is then on screen.
    void ShowStandingLater();
    // Lights a dark screen and restarts the screen-off timer.
    void LightScreen();

    struct Standing {
        QString text;
        bool confirmed = false;
    };
    QList<Standing> standing_;
    QString notice_;         // the notice on screen (empty: none, or a modal message)
    QString pendingNotice_;  // a notice that waits for the modal message to be answered
    bool inExec_ = false;
};

class TimingWarnBox : public WarnBox {
    Q_OBJECT
public:
    explicit TimingWarnBox(QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;
};

class ChooseBox : public QDialog {
    Q_OBJECT
public:
    explicit ChooseBox(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString Text() const { return message; }
    // 1 for Yes, 0 for No.
    int exec() override;

    ColorButton* yesButton = nullptr;
    ColorButton* noButton = nullptr;
    QString message;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class ModifyTimeWidget : public ChooseBox {
    Q_OBJECT
public:
    explicit ModifyTimeWidget(QWidget* parent = nullptr);

    EditDateTime* dateTimeEdit = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ChooseCaliNumWidget : public ChooseBox {
    Q_OBJECT
public:
    explicit ChooseCaliNumWidget(QWidget* parent = nullptr);
    // Points of the chosen entry: 4, 9 or 25.
    int pointCount() const;

    ComboBox* pointCombo = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

extern WarnBox* gpWarnBox;
extern ChooseBox* gpChooseBox;
extern TimingWarnBox* gpTimingWarnBox;

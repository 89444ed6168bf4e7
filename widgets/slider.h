#pragma once
// The horizontal value slider of the touch panel: its name on the left, the value in a box that
// opens the digit keypad when touched, "- 1", a painted track with a handle that can be dragged,
// and "+ 1". The buttons repeat while held.
#include <QAbstractSlider>
#include <QString>

class ColorButton;
class Edit;

class Slider : public QAbstractSlider {
    Q_OBJECT
public:
    Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, const QString& name);

    // Re-labels and re-ranges the slider and ends any drag.
    void Reset(int minimum, int maximum, int pageStep, int value, const QString& name);

    // The value box (where a release opens the keypad) and the track, in slider coordinates.
    QRect valueBoxRect() const;
    int trackStart() const;
    // Width of the filled part at the current value.
    int fillWidth() const;

    ColorButton* addButton = nullptr;
    ColorButton* subButton = nullptr;
    Edit* valueEdit = nullptr;
    int trackLength = 0;
    int fillStart = 0;
    int fillSpan = 0;
    QRect handleRect;
    int dragX = -1;
    int dragY = -1;

public slots:
    void Add();
    void Sub();
    // The value becomes the text read as an unsigned decimal number (0 when it is none).
    void SetText(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

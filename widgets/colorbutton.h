#pragma once
// The panel's push button and drop-down list. Every button paints itself from the two shared button
// pictures (released, pressed) with a white centred caption; a picture button paints only its own
// picture. The combo box never takes the keyboard focus and reports each press before its popup opens.
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>

class QListView;

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    // Caption button; sizeCode 3 is the normal caption, 4 the large one.
    ColorButton(const QString& text, QWidget* parent, int sizeCode = 3);
    // Picture button: draws only `picture`, never a caption.
    ColorButton(QPixmap picture, QWidget* parent);

    // Repeats clicked() while held: first after 300 ms, then every 50 ms.
    void SetRepeat();

    // Caption pixel size for the current screen width, language and size class.
    int captionPixelSize() const;
    static int captionPixelSize(int screenWidth, int language, int sizeCode);

    int sizeCode = 3;
    bool pixmapMode = false;
    QPixmap pixmap;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);
    // Replaces the whole style sheet: popup rows `px` high, no tab-bar border.
    void setItemHeight(int px);

    QListView* listView = nullptr;

signals:
    // Every mouse press on the combo, before the popup opens.
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

#pragma once
// The operator's help: prepared pictures, one per page, shown over the whole screen with the
// buttons "pre step", "next step", "Alarm" and "Return". The pictures come from ./help/ (simplified
// Chinese) or ./help-en/ (every other language): the "*.png" files of the folder in name order, at
// most kMaxPages; the seventh (page 6) explains the alarm.
//
// The files are read once, when the viewer is built; a page is decoded when it is first shown and
// only the page on screen is kept decoded, so a folder of full-screen pictures costs the size of
// its files rather than tens of megabytes of pixels.
#include <QByteArray>
#include <QPixmap>
#include <QVector>
#include <QWidget>

class ColorButton;

// The help page shown (0 at start); it survives closing the viewer.
extern int gHelpC;

class HelpWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPages = 50;
    static constexpr int kAlarmPage = 6;

    explicit HelpWidget(QWidget* parent);

    // The folder of the pictures for a language, and the picture files it holds as pages.
    static QString PictureFolder(int language);
    static QStringList PageFiles(const QString& folder);

    // The picture of a page as drawn on this screen (null for a page that does not exist).
    QPixmap PagePixmap(int index);

    // Fields, in the order the viewer declares them.
    QPixmap* pages[kMaxPages] = {};  // decoded on first showing; only the page on screen is kept
    ColorButton* returnButton = nullptr;
    ColorButton* nextButton = nullptr;
    ColorButton* prevButton = nullptr;
    ColorButton* alarmButton = nullptr;
    int pageCount = 0;

public slots:
    void SlotLast();
    void SlotNext();
    void SlotAlarm();
    void SlotReturn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<QByteArray> files_;  // the pictures as read at construction
};

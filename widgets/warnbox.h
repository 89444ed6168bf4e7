#pragma once
// The process-wide warning dialog: a message and one button, shown modal (exec) or as a notice
// that does not wait (ShowNotice).
#include <QDialog>

class QLabel;
class QPushButton;

class WarnBox : public QDialog {
    Q_OBJECT
public:
    explicit WarnBox(QWidget* parent = nullptr);
    void SetText(const QString& text);
    void SetButtonText(const QString& text);
    QString Text() const;
    // Shows the message without waiting for the button.
    void ShowNotice(const QString& text);
    // Shows the message and waits for the button.
    int ShowModal(const QString& text);

private:
    QLabel* label_ = nullptr;
    QPushButton* button_ = nullptr;
};

extern WarnBox* gpWarnBox;

#include "widgets/warnbox.h"

#include "core/globals.h"
#include "widgets/dialogseam.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WarnBox* gpWarnBox = nullptr;

WarnBox::WarnBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    button_ = new QPushButton(this);
    button_->setMinimumSize(120, 50);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(label_, 1);
    lay->addWidget(button_, 0, Qt::AlignHCenter);
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 240);
}

void WarnBox::SetText(const QString& text) { label_->setText(text); }
void WarnBox::SetButtonText(const QString& text) { button_->setText(text); }
QString WarnBox::Text() const { return label_->text(); }

void WarnBox::ShowNotice(const QString& text)
{
    SetText(text);
    setModal(false);
    show();
    raise();
    LCDOnOff(1);
}

int WarnBox::ShowModal(const QString& text)
{
    SetText(text);
    LCDOnOff(1);
    if (dialogseam::autoAnswer() != dialogseam::Answer::None) {
        dialogseam::answered() << text;
        return QDialog::Accepted;
    }
    return exec();
}

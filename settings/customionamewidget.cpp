/*
 * Builds a dialog that assigns a display name to eight inputs and eight outputs, and stores each
 * choice as an index into the name tables. The constructor lays out the grid but selects nothing,
 * so init() has to run to bring in the indices held by the input/output page. Confirming runs
 * accept(), which writes the indices to that page and to the edit copy, then returns to the
 * settings screen.
 */
#include "settings/customionamewidget.h"

#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "settings/iowidget.h"
#include "settings/servicepaint.h"
#include "settings/wizardparawidget.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/kitfont.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

// The columns follow gLan, and a row's position is the index used in inputNameIndex. The numbering
// skips 2, so position 1 is "Input 3", while position 1 of the outputs is "Output 2".
const char* const gCustomInputName[8][3] = {
    {"输入 1", "Input 1", "輸入 1"}, {"输入 3", "Input 3", "輸入 3"}, {"输入 4", "Input 4", "輸入 4"},
    {"输入 5", "Input 5", "輸入 5"}, {"输入 6", "Input 6", "輸入 6"}, {"输入 7", "Input 7", "輸入 7"},
    {"输入 8", "Input 8", "輸入 8"}, {"输入 9", "Input 9", "輸入 9"},
};
const char* const gCustomOutputName[8][3] = {
    {"输出 1", "Output 1", "輸出 1"}, {"输出 2", "Output 2", "輸出 2"}, {"输出 4", "Output 4", "輸出 4"},
    {"输出 5", "Output 5", "輸出 5"}, {"输出 6", "Output 6", "輸出 6"}, {"输出 7", "Output 7", "輸出 7"},
    {"输出 8", "Output 8", "輸出 8"}, {"输出 9", "Output 9", "輸出 9"},
};

namespace {

// A language outside 0..2 falls back to column 0, which keeps the lookups in the three-column
// tables in range.
int Lan() { return gLan >= 0 && gLan <= 2 ? gLan : 0; }

}  // namespace

CustomIONameWidget::CustomIONameWidget(MoJuWizard* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    // Both pointers are taken once, here, so the settings screen and its input/output page must
    // already exist; with a null ioWidget, init() does nothing.
    paraWidget = parent ? parent->wizardParaWidget : nullptr;
    ioWidget = paraWidget ? paraWidget->ioWidget : nullptr;
    // 180 x 60 cells at 30 px; a screen of at most 1024 pixels gets cells that fit it.
    const bool small = gShowW <= 1024;
    // Eight small cells and seven gaps take 8 * 112 + 7 * 10 = 966 pixels, which leaves room for
    // the margins within 1024.
    const QSize cell = small ? QSize(112, 44) : QSize(180, 60);
    const int px = small ? 18 : 30;
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const auto label = [&](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setFixedSize(cell);
        l->setFont(KitFont(px));
        l->setAlignment(Qt::AlignCenter);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::yellow);
        l->setPalette(pal);
        return l;
    };
    // Items are added in table order, so a combo's current index is itself the stored name index.
    // The count must not exceed the rows of the table passed.
    const auto combo = [&](const char* const (*names)[3], int count) {
        auto* c = new ComboBox(this);
        c->setFixedSize(cell);
        c->setFont(KitFont(px));
        for (int i = 0; i < count; ++i)
            c->addItem(QString::fromUtf8(names[i][Lan()]));
        return c;
    };
    for (int i = 0; i < 8; ++i) {
        inputLabel[i] = label(gCustomInputName[i][Lan()]);
        inputCombo[i] = combo(gInName, 16);
        outputLabel[i] = label(gCustomOutputName[i][Lan()]);
        outputCombo[i] = combo(gOutName, 14);
        grid->addWidget(inputLabel[i], 0, i);
        grid->addWidget(inputCombo[i], 1, i);
        grid->addWidget(outputLabel[i], 2, i);
        grid->addWidget(outputCombo[i], 3, i);
    }
    confirmButton = new ColorButton(gaLanStr[121][gLan], this, 3);
    confirmButton->setFixedSize(small ? QSize(112, 50) : QSize(180, 70));
    grid->addWidget(confirmButton, 4, 7);
    connect(confirmButton, &QPushButton::clicked, this, &CustomIONameWidget::accept);
    adjustSize();
    show();
}

void CustomIONameWidget::init()
{
    if (!ioWidget)
        return;
    for (int i = 0; i < 8; ++i) {
        const int in = ioWidget->inputNameIndex[i];
        const int out = ioWidget->outputNameIndex[i];
        // An index outside the list selects item 0; for outputs, with 14 items, a stored 14
        // becomes 0.
        inputCombo[i]->setCurrentIndex(in >= 0 && in < inputCombo[i]->count() ? in : 0);
        outputCombo[i]->setCurrentIndex(out >= 0 && out < outputCombo[i]->count() ? out : 0);
    }
}

void CustomIONameWidget::accept()
{
    for (int i = 0; i < 8; ++i) {
        // An empty selection reads as -1 and is stored as 0.
        const int in = qMax(0, inputCombo[i]->currentIndex());
        const int out = qMax(0, outputCombo[i]->currentIndex());
        if (ioWidget) {
            ioWidget->inputNameIndex[i] = in;
            ioWidget->outputNameIndex[i] = out;
        }
        if (gpWParaBak) {
            gpWParaBak->inputNameIndex[i] = in;
            gpWParaBak->outputNameIndex[i] = out;
        }
    }
    hide();
    // The rows are refreshed after the loop, when all sixteen indices are in place.
    if (ioWidget)
        for (IOCheckComBO* row : ioWidget->rows)
            row->resetName();
    if (paraWidget)
        paraWidget->show();
}

void CustomIONameWidget::showEvent(QShowEvent* event)
{
    // Child coordinates are relative to the parent, so a 1600 pixel wide dialog in a 1920 pixel
    // parent lands at x = 160.
    if (QWidget* main = parentWidget())
        move((main->width() - width()) / 2, (main->height() - height()) / 2);
    QWidget::showEvent(event);
}

void CustomIONameWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintServiceBackground(p, rect());
}

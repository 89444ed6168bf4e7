/*
 * Edits which IO row each detection belongs to, together with the trigger and cut mode of each
 * row. IOWidget owns the shared state (detectCount, detectRow, rowCutMode); each IOCheckComBO
 * keeps its own trigger and writes its choices into the page's arrays. A box change is recorded by
 * the row first and then signalled to the page, which enables or disables boxes in the other rows.
 * A trigger change travels down from row to row. Code that refills combos or boxes blocks signals
 * where these reactions would overwrite the state being restored.
 */
#include "settings/iowidget.h"

#include "core/globals.h"
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "settings/servicepaint.h"
#include "settings/wizardparawidget.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "widgets/warnbox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// The name tables have three language columns, so a language outside 0..2 falls back to the first
// one.
int Lan() { return gLan >= 0 && gLan <= 2 ? gLan : 0; }

// Sizes of the two layouts. The larger one is the station's 1800 x 950 page; a screen of at most
// 1024 pixels gets a page of the same build that fits it.
struct Layout {
    QSize page;
    QPoint count;
    QSize countSize;
    int countFont;
    int rowX, rowY, rowPitch, spacing;
    QSize trigger, box, cut;
    int rowFont;
    QRect reset, confirm;
    int titleFont;
    QSize titleBox;
    int titleY;
};

Layout LayoutFor(bool small)
{
    if (!small)
        return {QSize(1800, 950), QPoint(40, 30), QSize(150, 40), 32, 30, 100, 70, 10,
                QSize(150, 40), QSize(155, 40), QSize(155, 40), 28,
                QRect(1320, 855, 200, 75), QRect(1550, 855, 200, 75), 35, QSize(300, 50), 20};
    // The width is nearly used up: 110 + 8 * 86 + 110 plus nine gaps of 8 makes a row of 980
    // pixels, which starts at x = 10 on a page of 1000. A wider box or gap would be cut off.
    return {QSize(1000, 700), QPoint(20, 20), QSize(120, 36), 20, 10, 80, 60, 8,
            QSize(110, 40), QSize(86, 40), QSize(110, 40), 16,
            QRect(620, 620, 160, 55), QRect(810, 620, 160, 55), 24, QSize(300, 40), 15};
}

// The position in this list is the cut mode: the combo's index 0..4 is what rowCutMode stores.
const int kCutItems[5] = {474, 475, 523, 563, 564};

}  // namespace

// ---- One IO row

IOCheckComBO::IOCheckComBO(IOWidget* page, bool small) : QWidget(page), ioWidget(page)
{
    const Layout l = LayoutFor(small);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(l.spacing);
    triggerCombo = new ComboBox(this);
    triggerCombo->setFixedSize(l.trigger);
    triggerCombo->setFont(KitFont(l.rowFont));
    triggerCombo->setItemHeight(40);
    layout->addWidget(triggerCombo);
    for (int k = 0; k < 8; ++k) {
        outputBox[k] = new CheckBox(this, QString());
        outputBox[k]->setFixedSize(l.box);
        outputBox[k]->setFont(KitFont(small ? 13 : 22));
        layout->addWidget(outputBox[k]);
        connect(outputBox[k], &QCheckBox::stateChanged, this, [this, k](int state) { Slotclick(k, state); });
        setCheckdisable(k, true);
    }
    cutCombo = new ComboBox(this);
    cutCombo->setFixedSize(l.cut);
    cutCombo->setFont(KitFont(l.rowFont));
    cutCombo->setItemHeight(40);
    for (int id : kCutItems)
        cutCombo->addItem(MessageText(id));
    layout->addWidget(cutCombo);
    setFixedSize(layout->sizeHint());

    // The combos are connected only after the cut combo is filled. Its first item moves the index
    // from -1 to 0, and SlotChangeCutMode would then write rowCutMode while row does not have its
    // final value yet.
    connect(triggerCombo, &QComboBox::currentIndexChanged, this, &IOCheckComBO::SlotChangeTrigin);
    connect(cutCombo, &QComboBox::currentIndexChanged, this, &IOCheckComBO::SlotChangeCutMode);
    connect(this, &IOCheckComBO::clickeCheckBox, page, &IOWidget::SlotClickCheckBox);
    connect(this, &IOCheckComBO::changeTrigin, page, &IOWidget::SlotChangeTrigin);
}

void IOCheckComBO::SetIONum(int n, int first)
{
    // Clearing and filling move the combo's index; unblocked, SlotChangeTrigin would overwrite the
    // stored trigger and pass the change on to the rows below.
    const QSignalBlocker block(triggerCombo);
    triggerCombo->clear();
    firstTrigger = first;
    if (first < n) {
        for (int t = first; t < n; ++t)
            triggerCombo->addItem(ioWidget->InputName(t));
        // With n = 4 and first = 2 the combo offers slots 2 and 3: a stored trigger 7 becomes 3
        // (index 1), a stored 0 becomes 2 (index 0).
        if (trigger >= n)
            trigger = n - 1;
        // A stored trigger below the row above (a damaged record) is raised to the first choice,
        // so the row never shows an item that is not offered.
        if (trigger < first)
            trigger = first;
        triggerCombo->setCurrentIndex(trigger - first);
    } else {
        // With no slot left from `first` on, the last slot n - 1 is the only choice.
        firstTrigger = trigger = n - 1;
        triggerCombo->addItem(ioWidget->InputName(n - 1));
        triggerCombo->setCurrentIndex(0);
    }
    for (int k = 0; k < 8; ++k)
        outputBox[k]->setVisible(k < n);
}

// Called with the trigger of the row above whenever that one is set. A trigger that is already
// high enough is kept; only the choices offered change.
void IOCheckComBO::updateTriginCombo(int first)
{
    {
        const QSignalBlocker block(triggerCombo);
        triggerCombo->clear();
        for (int t = first; t < ioWidget->detectCount; ++t)
            triggerCombo->addItem(ioWidget->InputName(t));
        firstTrigger = first;
        // Filling the combo selected its first item. Going back to -1 makes the selection below a
        // real change even when it is index 0.
        triggerCombo->setCurrentIndex(-1);
    }
    if (trigger < first)
        trigger = first;
    // The combo's own change sets the same trigger again; the emission below carries it on.
    triggerCombo->setCurrentIndex(trigger - first);
    emit changeTrigin(row, trigger);
}

void IOCheckComBO::resetName()
{
    const int n = ioWidget->detectCount;
    for (int i = 0; i < n; ++i) {
        // The combo can hold fewer than n items because its list starts at firstTrigger, so item i
        // stands for slot firstTrigger + i.
        if (i < triggerCombo->count())
            triggerCombo->setItemText(i, ioWidget->InputName(firstTrigger + i));
        // Box labels are shifted by one slot and the last detection takes slot 0: with n = 4,
        // boxes 0..3 show the names of slots 1, 2, 3 and 0.
        outputBox[i]->setText(ioWidget->OutputName(i + 1 == n ? 0 : i + 1));
    }
}

void IOCheckComBO::setCheckdisable(int detection, bool enable)
{
    CheckBox* box = outputBox[detection];
    if (!enable)
        box->setChecked(false);  // a checked box gives up its detection first
    // This must come after the uncheck above: setChecked has no effect on a box that is not
    // checkable, and the uncheck signal is what sets detectRow to ROW_NONE.
    box->setCheckable(enable);
    box->setEnabled(enable);
    QPalette pal = box->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, enable ? Qt::yellow : Qt::gray);
    box->setPalette(pal);
    update();
}

// Checking a disabled box does nothing, as it is not checkable. ResetOutput relies on this to find
// assignments that are not allowed.
void IOCheckComBO::setCheckComboStatus(int detection, bool checked) { outputBox[detection]->setChecked(checked); }

void IOCheckComBO::SlotChangeTrigin(int index)
{
    // An index of -1 means an empty selection and would give a trigger below firstTrigger.
    if (index < 0)
        return;
    trigger = firstTrigger + index;
    emit changeTrigin(row, trigger);
}

void IOCheckComBO::Slotclick(int detection, int state)
{
    // Stored before the signal goes out, so the page's handler already finds the new assignment in
    // detectRow.
    ioWidget->detectRow[detection] = state != 0 ? row : ROW_NONE;
    emit clickeCheckBox(row, detection, state);
}

void IOCheckComBO::SlotChangeCutMode(int mode)
{
    if (mode >= 0)
        ioWidget->rowCutMode[row] = mode;
}

// ---- The page

IOWidget::IOWidget(WizardParaWidget* parent) : QWidget(parent), paraWidget(parent)
{
    small_ = gShowW <= 1024;
    const Layout l = LayoutFor(small_);
    // The larger page fills the settings screen. On a small screen the settings screen is smaller
    // than the page, so the page lies over the main window instead and goes when the screen goes.
    if (small_ && parent && parent->parentWidget()) {
        // The geometry below is relative to the new parent, the main window, so the page is
        // centred by the screen size and not by the settings screen.
        setParent(parent->parentWidget());
        parent->installEventFilter(this);
        setGeometry((gShowW - l.page.width()) / 2, (gShowH - l.page.height()) / 2, l.page.width(), l.page.height());
    } else {
        const QSize area = parent ? parent->size() : QSize(gShowW, gShowH);
        setGeometry((area.width() - l.page.width()) / 2, (area.height() - l.page.height()) / 2, l.page.width(),
                    l.page.height());
    }

    if (gpWPara) {
        for (int i = 0; i < 8; ++i) {
            inputNameIndex[i] = gpWPara->inputNameIndex[i];
            outputNameIndex[i] = gpWPara->outputNameIndex[i];
        }
    }

    countCombo = new ComboBox(this);
    countCombo->setGeometry(QRect(l.count, l.countSize));
    countCombo->setFont(KitFont(l.countFont));
    countCombo->setItemHeight(40);
    // The seven items stand for the counts 2..8, so the count is the index plus 2.
    for (int id = 501; id <= 507; ++id)
        countCombo->addItem(MessageText(id));
    for (int r = 0; r < 8; ++r) {
        rows[r] = new IOCheckComBO(this, small_);
        rows[r]->row = r;
        rows[r]->move(l.rowX, l.rowY + l.rowPitch * r);
    }
    resetButton = new ColorButton(MessageText(497), this, 3);
    resetButton->setGeometry(l.reset);
    confirmButton = new ColorButton(MessageText(121), this, 3);
    confirmButton->setGeometry(l.confirm);

    // Connected after the items were added and the rows created: the first item added would
    // otherwise call SlotChangeDetectNum while the rows are still null.
    connect(countCombo, &QComboBox::currentIndexChanged, this, &IOWidget::SlotChangeDetectNum);
    connect(resetButton, &QPushButton::clicked, this, &IOWidget::reset);
    connect(confirmButton, &QPushButton::clicked, this, &IOWidget::accept);
    // Must come last, as it uses the combos and all eight rows.
    initIOWidget();
}

QString IOWidget::InputName(int slot) const
{
    int index = slot >= 0 && slot < 8 ? inputNameIndex[slot] : 0;
    if (index < 0 || index >= 16)
        index = 0;
    return QString::fromUtf8(gInName[index][Lan()]);
}

QString IOWidget::OutputName(int slot) const
{
    int index = slot >= 0 && slot < 8 ? outputNameIndex[slot] : 0;
    if (index < 0 || index >= 14)
        index = 0;
    return QString::fromUtf8(gOutName[index][Lan()]);
}

void IOWidget::initIOWidget()
{
    const WizardPara empty{};
    const WizardPara& p = gpWPara ? *gpWPara : empty;
    detectCount = qBound(2, p.detectCount, 8);
    for (int i = 0; i < 8; ++i) {
        // A row number outside 0..7 would index past the rows, so it counts as not assigned.
        detectRow[i] = p.detectRow[i] >= 0 && p.detectRow[i] < 8 ? p.detectRow[i] : ROW_NONE;
        rowCutMode[i] = qBound(0, p.rowCutMode[i], 4);
        rows[i]->trigger = qBound(0, p.rowTrigger[i], 7);
        const QSignalBlocker block(rows[i]->cutCombo);
        rows[i]->cutCombo->setCurrentIndex(rowCutMode[i]);
    }
    {
        const QSignalBlocker block(countCombo);
        countCombo->setCurrentIndex(detectCount - 2);
    }
    // Called directly because the combo is blocked, and because a count of 2 may leave its index
    // at 0, which signals nothing. The assignments and triggers must be loaded by now, since this
    // call limits and applies them.
    SlotChangeDetectNum(detectCount - 2);
    hide();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    if (index < 0)
        return;
    detectCount = index + 2;
    const int n = detectCount;
    for (int r = 0; r < 8; ++r) {
        if (r < n) {
            rows[r]->show();
            // Rows go from top to bottom because each takes its lower limit from the row above
            // after that one was limited. With n = 5, triggers 0, 3, 6, 7 become 0, 3, 4, 4.
            rows[r]->SetIONum(n, r == 0 ? 0 : rows[r - 1]->trigger);
        } else {
            rows[r]->hide();
        }
    }
    ResetOutput();
    // Comes after the count is set because the box that shows output slot 0 moves with it.
    for (IOCheckComBO* row : rows)
        row->resetName();
}

// Keeps detections in row order. A check of box k in row r closes boxes k and later in the rows
// above, and boxes up to k in the rows below; its own row stays open. With n = 4, checking box 2
// in row 1 closes boxes 2 and 3 in row 0 and boxes 0, 1 and 2 in rows 2 and 3. An uncheck opens
// the same boxes.
void IOWidget::SlotClickCheckBox(int r, int k, int state)
{
    const int n = detectCount;
    for (int i = 0; i < n; ++i) {
        if (i == r)
            continue;
        const int from = i < r ? k : 0;
        const int to = i < r ? n - 1 : k;
        for (int j = from; j <= to; ++j)
            rows[i]->setCheckdisable(j, state == 0);
    }
    // A check only adds closed boxes, so the rescan below is needed after an uncheck only.
    if (state != 0)
        return;
    // An uncheck enabled boxes that another checked box still forbids.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (!rows[i]->outputBox[j]->isChecked())
                continue;
            for (int above = 0; above < i; ++above)
                for (int b = j; b < n; ++b)
                    rows[above]->setCheckdisable(b, false);
            for (int below = i + 1; below < n; ++below)
                for (int b = 0; b <= j; ++b)
                    rows[below]->setCheckdisable(b, false);
        }
    }
}

void IOWidget::SlotChangeTrigin(int row, int trigger)
{
    // The next row signals its own trigger in turn, so the change runs down to row 7, through
    // hidden rows too. If row 0 goes to 3 above triggers 1 and 5, row 1 rises to 3 and row 2 keeps
    // 5 but now offers slots from 3 on.
    if (row < 7)
        rows[row + 1]->updateTriginCombo(trigger);
}

// Rebuilds the boxes from detectRow, first clearing all of them and then checking the stored
// assignments again.
void IOWidget::ResetOutput()
{
    const int n = detectCount;
    for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 8; ++j) {
            CheckBox* box = rows[r]->outputBox[j];
            // Boxes within the count are cleared silently so that detectRow keeps their
            // assignments for the loop below. A checked box outside it is cleared with signals on
            // and loses its assignment: going from 5 to 3 detections sets detectRow[4] to ROW_NONE
            // if its box was checked.
            const bool quiet = r < n && j < n;
            const bool wasBlocked = quiet ? box->blockSignals(true) : box->signalsBlocked();
            rows[r]->setCheckdisable(j, true);
            box->setChecked(false);
            box->blockSignals(wasBlocked);
        }
    }
    for (int k = 0; k < 8; ++k) {
        const int r = detectRow[k];
        if (r == ROW_NONE)
            continue;
        // Signals are on here, so each restored check closes the conflicting boxes before the next
        // detection is tried. With three detections, detection 0 in row 2 closes rows 0 and 1, and
        // a stored detection 1 in row 1 is then dropped.
        rows[r]->setCheckComboStatus(k, true);
        // An assignment the rules forbid (a damaged record) does not take: the page then holds
        // what its boxes show.
        if (!rows[r]->outputBox[k]->isChecked())
            detectRow[k] = ROW_NONE;
    }
}

void IOWidget::reset()
{
    for (IOCheckComBO* row : rows) {
        for (int k = 0; k < 8; ++k) {
            row->setCheckdisable(k, true);
            // Signals stay on, unlike for the visible boxes in ResetOutput, so each uncheck also
            // sets its detectRow entry to ROW_NONE. The count, triggers and cut modes are kept.
            row->outputBox[k]->setChecked(false);
        }
    }
}

void IOWidget::accept()
{
    // Only the last detection in the count must have a row; with 4 detections that is
    // detectRow[3]. Without it the page stays open and nothing is written.
    if (detectRow[detectCount - 1] == ROW_NONE) {
        gpWarnBox->ShowModal(MessageText(512));
        return;
    }
    if (gpWParaBak) {
        gpWParaBak->detectCount = detectCount;
        // All eight entries are written, so the values of rows beyond the count are carried along.
        for (int i = 0; i < 8; ++i) {
            gpWParaBak->rowTrigger[i] = rows[i]->trigger;
            gpWParaBak->detectRow[i] = detectRow[i];
            gpWParaBak->rowCutMode[i] = rowCutMode[i];
        }
    }
    hide();
    if (paraWidget) {
        // The text on the settings screen changes only if multiple detection is selected both in
        // the record in force and in the edit copy.
        if (gpWPara && gpWParaBak && gpWPara->sysFun == SYSFUN_MULTI_DET && gpWParaBak->sysFun == SYSFUN_MULTI_DET)
            paraWidget->ResetReCheck1Text(MessageText(511).arg(MessageText(476 + detectCount)));
        paraWidget->DoChangePage();
    }
}

void IOWidget::paintEvent(QPaintEvent*)
{
    const Layout l = LayoutFor(small_);
    QPainter p(this);
    PaintServiceBackground(p, rect());
    p.setFont(KitFont(l.titleFont));
    p.setPen(QColor(0, 255, 255));
    // The title's box grows with a longer translation, so the title is never cut.
    const int w = qMax(l.titleBox.width(), p.fontMetrics().horizontalAdvance(MessageText(499)) + 4);
    const QRect box((width() - w) / 2, l.titleY, w, l.titleBox.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, MessageText(499));
}

void IOWidget::showEvent(QShowEvent* event)
{
    // On a small screen the page is a sibling of the settings screen and could otherwise open
    // behind it.
    raise();
    QWidget::showEvent(event);
}

bool IOWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed only on a small screen, where the page is not a child of the
    // settings screen and would stay visible when that one is hidden.
    if (watched == paraWidget && event->type() == QEvent::Hide)
        hide();
    return QWidget::eventFilter(watched, event);
}

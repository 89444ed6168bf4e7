// The settings screen's frame: its controls built from the control table, the page buttons, the
// page choice with the maintenance check, which controls each page shows, loading the controls
// from the edit copy at every showing, the record page's day list and the sub-dialogs.
#include "settings/wizardparawidget.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "settings/controltable.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

using namespace settings;

namespace {

const QString kRecordConnection = QStringLiteral("dbList");

bool MultiDetInForce() { return gpWPara && gpWPara->sysFun == SYSFUN_MULTI_DET; }

int DetectionsOfEditCopy() { return gpWParaBak ? qBound(2, gpWParaBak->detectCount, 8) : 2; }

// Assigns the made control to its field of the screen.
void Assign(WizardParaWidget& w, const ControlRow& row, QWidget* control)
{
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, EditBox* (W::*)[6]>)
                (w.*member)[row.element] = static_cast<EditBox*>(control);
            else if constexpr (std::is_same_v<M, ComboBox* (W::*)[9]>)
                (w.*member)[row.element] = static_cast<ComboBox*>(control);
            else {
                using T = std::remove_reference_t<decltype(w.*member)>;
                w.*member = static_cast<T>(control);
            }
        },
        row.member);
}

// Shrinks a check box's text until it fits the box (down to 60 % of its size).
void FitCheckText(CheckBox* box, bool small)
{
    QFont f = box->font();
    const int indicator = small ? 26 : 44;
    int px = f.pixelSize();
    const int minimum = px * 6 / 10;
    while (px > minimum && QFontMetrics(f).horizontalAdvance(box->text()) + indicator > box->width())
        f.setPixelSize(--px);
    box->setFont(f);
}

}  // namespace

// A number box's title that is too long for its label is broken into two lines and made smaller
// until it fits, so no title is cut.
static void FitBoxTitle(EditBox* box)
{
    QLabel* label = box->titleLabel;
    QFont f = label->font();
    int px = f.pixelSize();
    const QString text = label->text();
    if (QFontMetrics(f).horizontalAdvance(text) <= label->width()) {
        label->setWordWrap(false);
        return;
    }
    label->setWordWrap(true);
    while (px > 7) {
        const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, label->width(), 1000),
                                                        Qt::TextWordWrap | Qt::AlignCenter, text);
        if (need.width() <= label->width() && need.height() <= label->height())
            break;
        f.setPixelSize(--px);
    }
    label->setFont(f);
}

WizardParaWidget::WizardParaWidget(MoJuWizard* parent) : QWidget(parent)
{
    small_ = SmallLayout();
    const PageGeometry g = Geometry(small_, MultiDetInForce());
    // Centred on the screen, over the main window.
    setGeometry(gShowW / 2 - g.width / 2, gShowH / 2 - g.height / 2, g.width, g.height);
    setFont(KitFont(small_ ? 16 : 25));

    // The network page marks the cards named in u2rj45name.txt.
    {
        QFile names(QStringLiteral("./cnt_net/u2rj45name.txt"));
        if (names.open(QIODevice::ReadOnly)) {
            QByteArray text = names.readAll();
            const int nul = text.indexOf('\0');
            if (nul >= 0)
                text.truncate(nul);
            cardNames = QString::fromLatin1(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    }

    BuildControls();
    PlaceControls();
    WireControls();

    autoExposeTimer = new QTimer(this);
    connect(autoExposeTimer, &QTimer::timeout, this, &WizardParaWidget::SlotAutoExposeTimeTimeout);

    recordDb = QSqlDatabase::contains(kRecordConnection) ? QSqlDatabase::database(kRecordConnection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRecordConnection);
    // The multiple-detection IO page, hidden until "Custom IO" opens it.
    ioWidget = new IOWidget(this);
    modifyTimeWidget = new ModifyTimeWidget(this);
    caliNumWidget = new ChooseCaliNumWidget(this);
    recordModel = nullptr;
    page = PAGE_SYSTEM;
    simpleDisplay = false;
    keepPage = false;

    // The device text of the title bar: the first word of serialNB.txt.
    {
        QFile serial(QStringLiteral("serialNB.txt"));
        if (serial.open(QIODevice::ReadOnly)) {
            QTextStream in(&serial);
            in >> serialText;
        }
    }

    paraGroupDir = QDir(QStringLiteral("./paraGroup"));
    if (!paraGroupDir.exists())
        QDir(QStringLiteral(".")).mkpath(QStringLiteral("paraGroup"));
    ParaGroupUpdateList();

    DoChangePage();
}

WizardParaWidget::~WizardParaWidget()
{
    if (recordTable)
        recordTable->setModel(nullptr);
    delete recordModel;
    recordModel = nullptr;
    recordDb.close();
}

QWidget* WizardParaWidget::Control(const ControlRow& row) const
{
    const auto& table = ControlTable();
    const auto index = &row - table.data();
    if (index < 0 || index >= qsizetype(table.size()) || index >= controls_.size())
        return nullptr;
    return controls_[index];
}

void WizardParaWidget::BuildControls()
{
    const bool multi = MultiDetInForce();
    const auto& table = ControlTable();
    controls_.fill(nullptr, int(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlRow& row = table[i];
        if (row.multiDetOnly && !multi)
            continue;
        QString label = OptionalMessageText(multi && row.labelMultiDet ? row.labelMultiDet : row.label);
        if (row.labelWithCount && multi)
            label = label.arg(OptionalMessageText(476 + qBound(2, gpWPara->detectCount, 8)));
        QWidget* c = nullptr;
        switch (row.kind) {
        case Kind::NumberBox: {
            auto* box = new EditBox(row.min, row.max, this, label, OptionalMessageText(row.unit), row.showType, row.divisor);
            box->setUse0(row.use0);
            c = box;
            break;
        }
        case Kind::CheckBox: c = new CheckBox(this, label); break;
        case Kind::Combo: {
            auto* combo = new ComboBox(this);
            for (int id : row.items)
                combo->insertItem(combo->count(), OptionalMessageText(id));
            for (const QString& item : row.literalItems)
                combo->insertItem(combo->count(), item);
            if (row.itemsFromColumns)
                for (int column = 0; column < 3; ++column)
                    combo->insertItem(combo->count(), gaLanStr[row.itemsFromColumns][column]);
            combo->setItemHeight(row.popupRow ? row.popupRow : (small_ ? 30 : 50));
            combo->setFont(KitFont(small_ ? 14 : 25));
            c = combo;
            break;
        }
        case Kind::Button: c = new ColorButton(label, this, 3); break;
        case Kind::TextEdit: {
            auto* edit = new Edit(row.editType, this, 1);
            edit->setFont(KitFont(small_ ? 14 : 25));
            if (row.password) {
                edit->setEchoMode(QLineEdit::Password);
                // What the password change stores (32 bytes) is then exactly what was typed.
                edit->setMaxLength(32);
            }
            c = edit;
            break;
        }
        case Kind::AddressEdit: {
            auto* address = new EditIP(label, this);
            // Tight on the small screen, so its title keeps its room beside the four fields.
            if (small_) {
                address->rowLayout->setContentsMargins(0, 0, 0, 0);
                address->rowLayout->setSpacing(2);
            }
            c = address;
            break;
        }
        case Kind::List: {
            auto* list = new QListWidget(this);
            list->setFont(KitFont(small_ ? 14 : 25));
            c = list;
            break;
        }
        case Kind::Table: {
            auto* view = new QTableView(this);
            view->setFont(KitFont(small_ ? 12 : 22));
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->verticalScrollBar()->setStyleSheet(QStringLiteral(
                "QScrollBar:vertical{width:30px;background:transparent;background-color:rgb(246, 248, 248);"
                "margin:2px,2px,2px,2px;padding-top:30px;padding-bottom:30px;}"
                "QScrollBar::handle{background:lightgray; border:2px solid transparent; border-radius:5px;}"));
            c = view;
            break;
        }
        }
        controls_[int(i)] = c;
        Assign(*this, row, c);
    }
}

void WizardParaWidget::PlaceControls()
{
    const bool multi = MultiDetInForce();
    const auto& table = ControlTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QWidget* c = controls_[int(i)];
        if (!c)
            continue;
        const QRect r = PlaceOf(table[i], small_, multi);
        if (table[i].kind == Kind::NumberBox) {
            c->move(r.topLeft());  // a number box has its own fixed size
            FitBoxTitle(static_cast<EditBox*>(c));
        } else {
            c->setGeometry(r);
        }
        if (table[i].kind == Kind::CheckBox)
            FitCheckText(static_cast<CheckBox*>(c), small_);
    }
}

void WizardParaWidget::WireControls()
{
    const auto& table = ControlTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (QWidget* c = controls_[int(i)])
            for (const Connection& connect : table[i].connections)
                connect(*this, c);
    }
}

void WizardParaWidget::SetEnable(bool)
{
    const auto& table = ControlTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (QWidget* c = controls_[int(i)])
            c->setEnabled(!table[i].pending && (!table[i].needs || table[i].needs()));
    }
    if (fpsCombo)
        fpsCombo->setEnabled(false);  // seen, never changed
}

bool WizardParaWidget::Visible(const ControlRow& row) const
{
    if (row.page == -1)
        return true;
    if (row.page != page)
        return false;
    const bool multi = MultiDetInForce();
    const bool factory = factoryParamCheck && factoryParamCheck->value();
    switch (row.show) {
    case Show::Always: return true;
    case Show::Never: return false;
    case Show::Factory: return factory;
    case Show::OutsideMultiDet: return !multi;
    case Show::MultiDetDelay: return multi && DetectionsOfEditCopy() > row.element + 2;
    case Show::WithoutDetail: return !(displayDetailCheck && displayDetailCheck->value());
    case Show::LinkOn: return linkControlsShown;  // follows the link switch as it stands now
    case Show::OutputState: return factory && row.element < (multi ? DetectionsOfEditCopy() : 4);
    case Show::MouldFunction: return sysFunCombo && (sysFunCombo->currentIndex() == 1 || sysFunCombo->currentIndex() == 2);
    case Show::MultiDetFunction: return sysFunCombo && sysFunCombo->currentIndex() == 4;
    case Show::LargeScreen: return !small_;
    }
    return false;
}

void WizardParaWidget::DoChangePage()
{
    SetEnable(true);
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    const auto& table = ControlTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (QWidget* c = controls_[int(i)])
            c->setVisible(Visible(table[i]));
    if (page == PAGE_SYSTEM && MultiDetInForce())
        ResetEBoxTrigDelayPos(DetectionsOfEditCopy());
    update();
}

void WizardParaWidget::ResetEBoxTrigDelayPos(int count)
{
    const PageGeometry g = Geometry(small_, MultiDetInForce());
    const int p = g.delayPitch;
    const int redetect = small_ ? 35 * count + 98 : p * count + 155;
    redetectBox->move(30, redetect);
    filterSizeBox->move(30, small_ ? 35 * count + 168 : redetect + 60 + p);
    areaBox->move(30, small_ ? 35 * count + 203 : redetect + 60 + p + 60);
}

void WizardParaWidget::ResetReCheck1Text(const QString& text)
{
    redetectBox->setText(text);
    FitBoxTitle(redetectBox);
}

void WizardParaWidget::SlotChangeSysFun(int index)
{
    moldCombo->hide();
    customIOButton->hide();
    ioNameButton->hide();
    // The rule of the input/output page; on the other pages DoChangePage keeps all three hidden.
    if (page != PAGE_IO)
        return;
    if (index == SYSFUN_TWO_COLOR || index == SYSFUN_TURNTABLE)
        moldCombo->show();
    else if (index == SYSFUN_MULTI_DET) {
        customIOButton->show();
        ioNameButton->show();
    }
}

// ---- Page choice

void WizardParaWidget::SlotToCommon()
{
    if (page == PAGE_SYSTEM)
        return;
    page = PAGE_SYSTEM;
    DoChangePage();
}

void WizardParaWidget::SlotToCamera()
{
    if (page == PAGE_CAMERA)
        return;
    page = PAGE_CAMERA;
    DoChangePage();
}

void WizardParaWidget::SlotToNetwork()
{
    if (page == PAGE_NETWORK || !gpWin || !gpWin->CheckRoot())
        return;
    page = PAGE_NETWORK;
    DoChangePage();
    // The values in force are read again from the system; the working copy keeps the edits, so a
    // change of the system since the screen was opened shows as a difference at the commit.
    if (gpNet) {
        gpNet->netCard.cards = gpNet->getNewNetCardInfo();
        gpNet->netCard.hostName = gpNet->getNetHostName();
    }
}

void WizardParaWidget::SlotToIO()
{
    if (page == PAGE_IO || !gpWin || !gpWin->CheckRoot())
        return;
    page = PAGE_IO;
    DoChangePage();
}

void WizardParaWidget::SlotToAdvance()
{
    if (page == PAGE_ADVANCED || !gpWin || !gpWin->CheckRoot())
        return;
    page = PAGE_ADVANCED;
    DoChangePage();
}

// ---- Loading

void WizardParaWidget::WizardParaInit()
{
    cameraIndex = 0;
    simpleDisplay = false;
    showModeButton->setText(OptionalMessageText(300));
    const auto& table = ControlTable();
    for (int step = kFirstLoadStep; step < kLastLoadStep; ++step) {
        for (const ControlRow& row : table)
            if (row.loadStep == step && Control(row))
                SetControlValue(row, *this, FieldValue(row, cameraIndex));
        if (step == 7)
            InitCntNetWidget();
    }
    // Step 14: the group name and the password edits start empty; the group combo shows the group
    // in force, and its change puts that group's name into the name edit (group 0 leaves it empty).
    groupNameEdit->clear();
    groupCombo->setCurrentIndex(groupCombo->count() > 0 ? 0 : -1);
    for (const ControlRow& row : table)
        if (row.loadStep == kLastLoadStep && Control(row))
            SetControlValue(row, *this, FieldValue(row, cameraIndex));
    newPasswordEdit->clear();
    confirmPasswordEdit->clear();
    groupNameEdit->clear();
    {
        // A group index beyond the list (a group was deleted) selects no group rather than another
        // one: nothing then acts on a group by mistake.
        const int index = gpWPara ? gpWPara->paraGroupIndex : 0;
        groupCombo->setCurrentIndex(index >= 0 && index < groupCombo->count() ? index : -1);
    }
    DoChangePage();
}

// ---- Parameter groups

void WizardParaWidget::ParaGroupUpdateList()
{
    const QSignalBlocker block(groupCombo);
    groupCombo->clear();
    const QStringList groups = paraGroupDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < groups.size(); ++i)
        groupCombo->addItem(groups[i], i);
}

void WizardParaWidget::SlotParaGroupChange(int index)
{
    groupNameEdit->setText(index >= 0 ? groupCombo->itemText(index) : QString());
}

// ---- Sub-dialogs

void WizardParaWidget::SlotShowIOWidget()
{
    if (!ioWidget)
        return;
    ioWidget->show();
    ioWidget->raise();
}

void WizardParaWidget::SlotShowCustomIONameWidget()
{
    if (!gpWin || !gpWin->customIONameWidget)
        return;
    keepPage = true;  // its confirmation comes back to this page
    hide();
    gpWin->customIONameWidget->show();
    gpWin->customIONameWidget->raise();
}

void WizardParaWidget::SlotShowHardwareConfigurationWidget()
{
    if (!gpWin || !gpWin->hardwareConfigurationWidget)
        return;
    keepPage = true;  // its confirmation comes back to this page
    hide();
    gpWin->hardwareConfigurationWidget->show();
    gpWin->hardwareConfigurationWidget->raise();
}

void WizardParaWidget::SlotTuneCamera()
{
    if (!gpWin || !gpWin->widgetChangeCamera)
        return;
    hide();
    gpWin->widgetChangeCamera->show();
    gpWin->widgetChangeCamera->raise();
}

// ---- Showing and hiding

void WizardParaWidget::showEvent(QShowEvent* event)
{
    WizardParaInit();
    QWidget::showEvent(event);
}

void WizardParaWidget::hideEvent(QHideEvent* event)
{
    StopAutoExposure();
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    if (!keepPage) {
        page = PAGE_SYSTEM;
        DoChangePage();
    }
    keepPage = false;
    // What the camera page previewed and was not committed leaves the cameras again.
    RestoreLiveCameraSettings();
    QWidget::hideEvent(event);
}

void WizardParaWidget::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }

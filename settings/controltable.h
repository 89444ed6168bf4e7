#pragma once
// The control table of the settings screen: one row per control, saying which page shows it and
// where, what kind of kit control it is, its label, its range or items, the field of the parameter
// record it stands for, when it is shown, when it is loaded and which slots its signals run.
// Building, placing, loading and showing the screen read this table, and so does the commit that
// reads the controls back into the edit copy; tests iterate over it.
//
// An action control whose operation is not part of the station yet is marked Pending(): it is
// shown but disabled, never silently doing nothing. Whoever adds the operation replaces Pending()
// in its row by the connection.
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <variant>
#include <vector>

class CheckBox;
class ColorButton;
class ComboBox;
class Edit;
class EditBox;
class EditIP;
class QListWidget;
class QTableView;
class QWidget;
class WizardPara;
class WizardParaWidget;

namespace settings {

using W = WizardParaWidget;

// The field of the screen that holds the control.
using Member = std::variant<EditBox* W::*, CheckBox* W::*, ComboBox* W::*, ColorButton* W::*, Edit* W::*,
                            EditIP* W::*, QListWidget* W::*, QTableView* W::*, EditBox* (W::*)[6],
                            ComboBox* (W::*)[9]>;

enum class Kind { NumberBox, CheckBox, Combo, Button, TextEdit, AddressEdit, List, Table };

// Where a control stands on its page (settings/controlplaces.cpp computes the rectangle).
enum class Area {
    Fixed,      // the rectangles the row gives for the small and the larger screen
    Left,       // the left column, one control per row
    BelowDelays,  // the system page's re-detection, filter-size and area boxes, below the delays
    Right,      // the right column: a whole row (half 0) or its first or second half (1, 2)
    Beside,     // beside the label drawn in row `slot` of the input/output page's label column
    ActionRow,  // the advanced page's row of actions above the page buttons
    Bottom,     // the six buttons along the bottom of every page
};

// When a control of the page shown is visible.
enum class Show {
    Always,
    Never,             // built and loaded, never shown: its field passes through unchanged
    Factory,           // "Display factory param" is ticked now
    OutsideMultiDet,   // the function in force is not the multiple-detection function
    MultiDetDelay,     // delay box k of the multiple-detection function: more than k + 2 detections
    WithoutDetail,     // "Display all the parameters" is not ticked now
    LinkOn,            // the edit copy's network link switch is on
    OutputState,       // factory view, and combo k < 4 (or < the detections of the multiple function)
    MouldFunction,     // the function combo shows "Two-color" or "Turntable" now
    MultiDetFunction,  // the function combo shows "multi-Det" now
    LargeScreen,       // screens wider than 1024 pixels only
};

// Where a control's value lives.
enum class Source {
    None,        // an action, or a control another part of the screen fills
    EditCopy,    // a field of the edit copy gpWParaBak (per camera slot when the row says so)
    Language,    // the language in force gLan
    TestImages,  // MoJuWizard::saveAllTestImages (not part of the record)
};

// Builds one connection of a made control to the screen.
using Connection = std::function<void(WizardParaWidget& screen, QWidget* control)>;

struct ControlRow {
    QString name;  // the field's name, for messages and tests
    Member member;
    int element = 0;  // index into an array field
    Kind kind = Kind::Button;
    int page = 0;  // 0..5; -1 for the bottom row, shown on every page
    Area area = Area::Fixed;
    int slot = 0;  // row within the area
    int half = 0;  // Area::Right: 0 the whole row, 1 its first half, 2 its second half
    QRect smallRect, largeRect;  // Area::Fixed

    int label = 0;          // message id of the label, caption or title (0: none)
    int labelMultiDet = 0;  // in the multiple-detection function, when different
    bool labelWithCount = false;  // the label's %1 is the word of the last multiple detection

    // Number boxes.
    int min = 0, max = 0;
    int showType = 0;  // 0 the value, 2 the value / divisor
    int divisor = 1;
    int unit = 0;      // message id of the unit, 0 none
    bool use0 = false; // 0 is accepted below the minimum

    // Combos: items from message ids, literal items, or the three columns of one message.
    QVector<int> items;
    QStringList literalItems;
    int itemsFromColumns = 0;
    int popupRow = 0;  // popup row height, 0 the screen's default

    // Text edits: the keypad type (5 digits, 6 characters) and password echo.
    int editType = 0;
    bool password = false;

    // The value.
    Source source = Source::None;
    std::function<int*(WizardPara& record, int camera)> field;
    bool perCamera = false;   // the field is the camera page's camera slot's entry
    int offset = 0;           // shown = stored + offset
    bool multiDetOnly = false;  // made only in the multiple-detection function
    int loadStep = 0;         // step of the loading that sets it (0: not loaded from the table)

    Show show = Show::Always;
    bool pending = false;  // an action that is not on the station yet: disabled
    // The control is enabled only while this holds (a dialog it opens exists); empty: always.
    std::function<bool()> needs;
    std::vector<Connection> connections;

    // Builder.
    ControlRow& At(Area a, int s = 0, int h = 0) { area = a; slot = s; half = h; return *this; }
    ControlRow& Rect(QRect small, QRect large) { area = Area::Fixed; smallRect = small; largeRect = large; return *this; }
    ControlRow& Label(int id, int multiDet = 0) { label = id; labelMultiDet = multiDet; return *this; }
    ControlRow& Range(int lo, int hi, int type = 0, int div = 1, int unitId = 0)
    {
        min = lo; max = hi; showType = type; divisor = div; unit = unitId;
        return *this;
    }
    ControlRow& Use0() { use0 = true; return *this; }
    ControlRow& Items(QVector<int> ids) { items = std::move(ids); return *this; }
    ControlRow& Literal(QStringList texts) { literalItems = std::move(texts); return *this; }
    ControlRow& Popup(int px) { popupRow = px; return *this; }
    ControlRow& Of(int WizardPara::*m);
    ControlRow& OfCamera(int (WizardPara::*m)[8]);
    ControlRow& OfElement(int (WizardPara::*m)[9], int k);
    ControlRow& OfDelay(int group, int detect);
    ControlRow& From(Source s) { source = s; return *this; }
    ControlRow& Offset(int o) { offset = o; return *this; }
    ControlRow& Load(int step) { loadStep = step; return *this; }
    ControlRow& When(Show s) { show = s; return *this; }
    ControlRow& Pending() { pending = true; return *this; }
    ControlRow& Needs(std::function<bool()> f) { needs = std::move(f); return *this; }
    // Connects the control's `signal` to the screen's `slot`.
    template <class C, class... A, class S>
    ControlRow& On(void (C::*signal)(A...), S slot)
    {
        connections.push_back([signal, slot](WizardParaWidget& screen, QWidget* control) {
            QObject::connect(static_cast<C*>(control), signal, &screen, slot);
        });
        return *this;
    }
};

// Every control of the settings screen, page by page.
const std::vector<ControlRow>& ControlTable();
// The row of the field called `name` (null when there is none).
const ControlRow* FindRow(const QString& name);
// Steps 2 to 14 of the loading, in order.
constexpr int kFirstLoadStep = 2;
constexpr int kLastLoadStep = 14;

// The value a control shows now (box value, tick, combo index) minus the row's offset, i.e. the
// value for its field; 0 for controls without one.
int ControlValue(const ControlRow& row, const WizardParaWidget& screen);
// Sets the control from the value of its field (plus the row's offset); number boxes clamp it to
// their range and report it, combos keep it inside their items.
void SetControlValue(const ControlRow& row, WizardParaWidget& screen, int value);
// The value the row's field holds now (edit copy, language, test-image switch) for camera slot
// `camera`; 0 for rows without one.
int FieldValue(const ControlRow& row, int camera);
// Writes `value` into the row's field (the commit's way back).
void SetFieldValue(const ControlRow& row, int camera, int value);

// Reads every control that stands for a field back into it (the commit's first step): the edit
// copy and the test-image switch take what the controls show now (the language combo is left to its
// own slot, which asks and restarts). The camera page's
// image settings are skipped: their slots wrote each change into the edit copy already, for every
// camera tuned.
void ReadBackControls(const WizardParaWidget& screen);

// The rectangle of a control on its page.
QRect PlaceOf(const ControlRow& row, bool small, bool multiDet);
// Page layout constants shared by the placing and the drawing.
struct PageGeometry {
    int width = 0, height = 0;  // the screen: 700 x 500 or 1800 x 950
    int titleBar = 0;           // title bar height
    int groupFont = 0, pageFont = 0, versionFont = 0;
    QSize groupBox;             // group title box
    int leftX = 30, rightX = 0; // columns
    int delayTop = 0, delayPitch = 0;
    int labelTop = 0, labelPitch = 0, labelFont = 0;  // input/output page's label column
    int rowHeight = 0;          // height of a combo, button or check row
};
PageGeometry Geometry(bool small, bool multiDet);

}  // namespace settings

/*
 * Builds the surroundings widget tests run in and drives widgets with synthetic pointer events.
 * The screen size globals come first, because the pads are built for the layout those give. Pads
 * and main window are process-wide and created on demand, while a host window borrows the pads and
 * hands them back when it dies.
 */
#include "tests/widgets/kitfixture.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/numberinput.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace kit {

namespace {
// The layout the present pads were built for; it has no effect until both pads exist.
bool gPadsSmall = true;
}

void setScreen(int w, int h)
{
    gShowW = w;
    gShowH = h;
}

QString layoutName() { return gShowW <= 1024 ? QStringLiteral("small") : QStringLiteral("large"); }

void installPixmaps()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QDir from(testsupport::buildDir() + QStringLiteral("/images"));
    QDir().mkpath(QStringLiteral("images"));
    // QFile::copy does not overwrite, so a picture already in the target folder stays.
    for (const QString& f : from.entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::copy(from.filePath(f), QStringLiteral("images/") + f);
    LoadScreenPixmaps();
}

// A parent deletes its children, so a pad is detached before its host goes; otherwise the global
// pointer would dangle.
void releasePads()
{
    if (gpNumPad && gpNumPad->parentWidget()) {
        gpNumPad->hide();
        gpNumPad->setParent(nullptr);
    }
    if (gpNumCharPad && gpNumCharPad->parentWidget()) {
        gpNumCharPad->hide();
        gpNumCharPad->setParent(nullptr);
    }
}

void ensurePads()
{
    // Going from 800 to 1024 keeps the pads, from 1024 to 1920 rebuilds them.
    const bool small = gShowW <= 1024;
    if (gpNumPad && gpNumCharPad && small == gPadsSmall)
        return;
    releasePads();
    delete gpNumPad;
    delete gpNumCharPad;
    gpNumPad = new NumberInput;
    gpNumCharPad = new NumCharInput;
    gPadsSmall = small;
}

Host::Host(QSize size)
{
    setGeometry(QRect(QPoint(0, 0), size));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x22, 0x30, 0x3c));
    setPalette(pal);
    setAutoFillBackground(true);
    show();
    (void)QTest::qWaitForWindowExposed(this);
    activate(this);
}

Host::~Host()
{
    // Cleared before the base destructor deletes the child widgets, one of which may be the
    // current edit.
    MoJuWizard::currentEdit = nullptr;
    releasePads();
}

void ensureMainWindow()
{
    if (gpWin)
        return;
    ASSERT_TRUE(testsupport::makeProgramDir());
    if (!pMutexIO)
        CreateProcessMutexes();
    installPixmaps();
    // Queued before construction, so that a question asked while the window is being built finds
    // its answer.
    dialogseam::queueAnswer(dialogseam::Answer::No);
    // The result is not kept: the next line relies on the constructor having set gpWin.
    new MoJuWizard;
    gpWin->show();
    (void)QTest::qWaitForWindowExposed(gpWin);
}

bool activate(QWidget* w)
{
    QWidget* win = w->window();
    win->activateWindow();
    QApplication::setActiveWindow(win);
    return QTest::qWaitForWindowActive(win);
}

QString shotsDir() { return qEnvironmentVariable("CLEARMOULD_SHOTS"); }

void shot(QWidget* w, const QString& name)
{
    const QString dir = shotsDir();
    if (dir.isEmpty())
        return;
    ASSERT_TRUE(w) << name.toStdString();
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

// Must be created before the dialog is run modally: the timer keeps ticking in the dialog's own
// event loop and acts from there.
WhenShown::WhenShown(QDialog* box, std::function<void()> act) : box_(box), act_(std::move(act))
{
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (!box_->isVisible())
            return;
        // Stopped first, because the wait below runs the event loop and another tick would act
        // twice.
        timer_.stop();
        ++shown;
        (void)QTest::qWaitForWindowExposed(box_);
        act_();
    });
    timer_.start();
}

namespace {
// A negative x alone selects the centre; y is then ignored.
QPoint centreOr(QWidget* w, QPoint at) { return at.x() < 0 ? w->rect().center() : at; }
}  // namespace

void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, centreOr(w, at)); }
void press(QWidget* w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, centreOr(w, at)); }
void release(QWidget* w, QPoint at) { QTest::mouseRelease(w, Qt::LeftButton, {}, centreOr(w, at)); }

}  // namespace kit

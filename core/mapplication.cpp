#include "core/mapplication.h"

#include "camera/cameraid.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"

#include <QMouseEvent>
#include <QThread>
#include <QTimer>

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {}

MApplication::~MApplication() = default;

bool MApplication::notify(QObject* receiver, QEvent* event)
{
    // A window-system event reaches its top-level window once before it is dispatched to the
    // widget under the pointer: that is the raw event the filter must see, exactly once.
    if (receiver && receiver->isWindowType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            if (qwsEventFilter(event))
                return true;
            break;
        default:
            break;
        }
    }
    return QApplication::notify(receiver, event);
}

void RunTouchCalibration()
{
    platform::runner().run(QStringLiteral("./tsc"));
    QThread::msleep(500);
    if (gpWin)
        gpWin->FLushAll();
    platform::runner().reboot();
    if (gpWin)
        gpWin->tsCalibArmed = 0;
}

bool MApplication::qwsEventFilter(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    // Exactly the left button down is a press (a move with the finger down too); anything else
    // is a release.
    const bool press = me->buttons() == Qt::LeftButton;
    MoJuWizard* w = gpWin;
    if (!w)
        return false;

    if (gCameraID == MAKER_NONE) {
        if (press) {
            if (w->tsCalibrateTimer && !w->tsCalibrateTimer->isActive() && w->tsCalibArmed == 0)
                w->tsCalibrateTimer->start(3000);
        } else if (w->tsCalibArmed) {
            RunTouchCalibration();
            return false;
        } else {
            if (w->tsCalibrateTimer && w->tsCalibrateTimer->isActive())
                w->tsCalibrateTimer->stop();
            return false;
        }
    } else if (!press) {
        return false;
    }

    if (gpWPara) {
        if (w->logoutTimer && gpWPara->autoLogoutTime > 0)
            w->logoutTimer->start(gpWPara->autoLogoutTime * 1000);
        if (w->lcdTimer && gpWPara->screenOffTime > 0)
            w->lcdTimer->start(gpWPara->screenOffTime * 1000);
    }
    if (w->screenOff) {
        LCDOnOff(1);
        return true;
    }
    return false;
}

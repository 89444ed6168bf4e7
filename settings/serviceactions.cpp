// The settings screen's actions that end or restart the station: shut down, language, clock,
// exit and touch calibration. Each asks first; all but the calibration commit the screen as
// "Confirm" would, save the parameters in force again and leave an operation record. Every power
// action, clock change and the calibration tool go through the command runner (recorded in the
// development build and in tests), and every pause through the power seam's pause.
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"
#include "platform/power.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <glog/logging.h>

namespace {

enum {
    MSG_POWER_OFF_QUESTION = 291,
    MSG_POWER_OFF_RECORD = 292,
    MSG_RESTART_QUESTION = 293,
    MSG_EXIT_QUESTION = 294,
    MSG_EXIT_RECORD = 295,
    MSG_EXIT_CONFIRM = 296,
    MSG_LANGUAGE_QUESTION = 318,
    MSG_LANGUAGE_RECORD = 319,
    MSG_MODIFY_TIME = 401,
    MSG_TIME_QUESTION = 402,
    MSG_CALIBRATION_QUESTION = 459,
};

bool Ask(int id)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(MessageText(id));
    return gpChooseBox->exec() == 1;
}

// The watchdog's pause before a restart.
void StopWatchdog() { platform::power::Pause(1000); }

// A power action that returned (the runner could not restart the machine, or it only recorded
// the request) leaves a station that still runs: its databases are opened again, so that later
// saves and records are not lost.
void ReopenDatabases()
{
    if (!gpWin)
        return;
    for (QSqlDatabase* db : {&gpWin->dbIn, &gpWin->dbT, &gpWin->dbRecord})
        if (db->isValid() && !db->isOpen() && !db->databaseName().isEmpty())
            db->open();
    if (gpWin->dbIn.isOpen())
        gpWin->paramQuery = QSqlQuery(gpWin->dbIn);
    if (gpWin->dbT.isOpen())
        gpWin->snQuery = QSqlQuery(gpWin->dbT);
}

void Restart()
{
    platform::power::Reboot();
    ReopenDatabases();
}

}  // namespace

void WizardParaWidget::CommitAndSave()
{
    // Whatever the commit's outcome (refused, unchanged, declined, committed), the action goes on
    // and saves the parameters in force.
    accept();
    if (gpWPara)
        gpWPara->SaveDatatoFile();
}

void WizardParaWidget::SlotShutDown()
{
    if (!gpWin || !Ask(MSG_POWER_OFF_QUESTION))
        return;
    CommitAndSave();
    gpWin->InsertRecord(MessageText(MSG_POWER_OFF_RECORD));
    StopWatchdog();
    gpWin->FLushAll();
    if (Ask(MSG_RESTART_QUESTION)) {
        Restart();
    } else {
        platform::power::PowerOff();
        ReopenDatabases();
    }
}

void WizardParaWidget::SlotChangeLan(int index)
{
    if (!gpWin || index == gLan || index < 0 || index > 2)
        return;
    if (!Ask(MSG_LANGUAGE_QUESTION))
        return;
    // The record in the language it was asked in.
    gpWin->InsertRecord(MessageText(MSG_LANGUAGE_RECORD));
    gLan = index;
    CommitAndSave();
    StopWatchdog();
    gpWin->FLushAll();
    Restart();
}

void WizardParaWidget::SlotModifyTime()
{
    if (!gpWin)
        return;
    if (!modifyTimeWidget)
        modifyTimeWidget = new ModifyTimeWidget(this);
    modifyTimeWidget->dateTimeEdit->ShowDateTime();
    if (modifyTimeWidget->exec() != 1)
        return;
    if (!Ask(MSG_TIME_QUESTION))
        return;
    modifyTimeWidget->dateTimeEdit->setSysDateTime();
    CommitAndSave();
    gpWin->InsertRecord(MessageText(MSG_MODIFY_TIME));
    StopWatchdog();
    gpWin->FLushAll();
    platform::power::Pause(1000);
    Restart();
}

void WizardParaWidget::SlotExit()
{
    if (!gpWin || !Ask(MSG_EXIT_QUESTION))
        return;
    gpWin->InsertRecord(MessageText(MSG_EXIT_RECORD));
    CommitAndSave();
    if (gpWarnBox)
        gpWarnBox->ShowModal(MessageText(MSG_EXIT_CONFIRM));
    // The records waiting for RECORD.db are written before the process ends.
    gpWin->FLushAll();
    LOG(INFO) << "settings: the monitoring program exits at the operator's request";
    platform::power::Pause(1000);
    platform::callExitHook(0);
    ReopenDatabases();  // only reached where the process end is only recorded
}

void WizardParaWidget::SlotCalibration()
{
    if (!gpWin)
        return;
    if (!caliNumWidget)
        caliNumWidget = new ChooseCaliNumWidget(this);
    caliNumWidget->setText(MessageText(MSG_CALIBRATION_QUESTION));
    caliNumWidget->pointCombo->setCurrentIndex(0);
    if (caliNumWidget->exec() != 1)
        return;
    // Its result does not stop the restart: the calibration is in force or the old one stays.
    platform::power::TouchCalibrate(caliNumWidget->pointCount());
    platform::power::Pause(500);
    gpWin->FLushAll();
    Restart();
}

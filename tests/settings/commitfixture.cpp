/*
 * Runs the settings tests with the process's side effects captured: commands go to a runner in
 * memory, pauses and exit codes go into lists, and dialogs are answered Yes without a user. These
 * hooks are global, so SetUp installs them after the base fixture is ready and TearDown takes them
 * out again. The readers return database contents and the expected rows in the same map form, so a
 * test can compare them directly.
 */
#include "tests/settings/commitfixture.h"

#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/paramstore.h"
#include "network/cnt_net.h"
#include "platform/power.h"
#include "widgets/dialogseam.h"

#include <QSqlQuery>

namespace settingstest {

void CommitTest::SetUp()
{
    SettingsTest::SetUp();
    if (!gpNet)
        gpNet = new CNT_Net;  // link off in the factory PARAM.db: no server
    auto runner = std::make_unique<platform::MemoryRunner>();
    // The plain pointer is taken before ownership moves to the global slot; it is valid only until
    // TearDown puts the saved runner back.
    commands = runner.get();
    savedRunner_ = platform::setRunner(std::move(runner));
    // This hook and the next capture the fixture, so TearDown must clear them before the fixture
    // is destroyed.
    platform::power::setPauseHook([this](int ms) { pauses << ms; });
    platform::setExitHook([this](int code) { exits << code; });
    dialogseam::clearQueue();
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    dialogseam::answered().clear();
    gpNet->editNetCard = gpNet->netCard;
    gpNet->settingsChanged = false;
}

void CommitTest::TearDown()
{
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    // Restores the live record, which the save at the end then writes to the file. A dialog raised
    // while the screen closes gets Yes, whatever answer the test left set.
    SettingsTest::TearDown();
    dialogseam::clearQueue();
    dialogseam::setAutoAnswer(dialogseam::Answer::None);
    platform::setRunner(std::move(savedRunner_));
    platform::power::setPauseHook({});
    platform::setExitHook({});
    gpNet->editNetCard = gpNet->netCard;
    // The record in force back in PARAM.db too, so the next test starts from the file it reads.
    gpWPara->SaveDatatoFile();
}

QMap<QString, QString> CommitTest::ParamRows()
{
    QMap<QString, QString> rows;
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn"), false));
    // The false argument keeps Qt from opening the connection here; if it isn't open the query
    // fails and the map comes back empty.
    q.exec(QStringLiteral("SELECT name, value FROM sysparam"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

QMap<QString, QString> CommitTest::RowsOf(const WizardPara& p)
{
    QMap<QString, QString> rows;
    for (const auto& r : paramstore::Rows(p, gLan))
        rows.insert(r.first, r.second);
    return rows;
}

QStringList CommitTest::Records()
{
    QStringList texts;
    if (!gpWin->dbRecord.isOpen())
        gpWin->dbRecord.open();
    QSqlQuery q(gpWin->dbRecord);
    q.exec(QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
    while (q.next())
        texts << q.value(0).toString();
    return texts;
}

QStringList CommitTest::Asked() { return dialogseam::answered(); }

void CommitTest::Set(const QString& name, int value)
{
    settings::SetControlValue(row(name), *screen(), value);
}

}  // namespace settingstest

#pragma once
// Shared set-up of the commit and service-action tests: the settings screen on the station's main
// window, commands kept in memory, pauses and the process end recorded, dialogs answered through
// the dialog seam, and readers for PARAM.db, RECORD.db and count.txt.
#include "tests/settings/settingsfixture.h"

#include "platform/commandrunner.h"
#include "widgets/dialogseam.h"

#include <QStringList>

#include <memory>

namespace settingstest {

class CommitTest : public SettingsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The rows of PARAM.db (name -> value) as the file holds them now.
    static QMap<QString, QString> ParamRows();
    // The rows the record `p` would be saved as.
    static QMap<QString, QString> RowsOf(const WizardPara& p);
    // The remarks of today's RECORD.db, oldest first.
    static QStringList Records();
    // The messages the seam answered since the test began.
    static QStringList Asked();
    // Sets a control of the screen to show the field value `value`, as a touch would leave it.
    void Set(const QString& control, int value);

    platform::MemoryRunner* commands = nullptr;  // owned by the process-wide runner slot
    QList<int> pauses;
    QList<int> exits;

private:
    std::unique_ptr<platform::CommandRunner> savedRunner_;
};

}  // namespace settingstest

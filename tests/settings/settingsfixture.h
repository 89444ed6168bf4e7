#pragma once
// Shared set-up of the settings screen tests: the station's main window (built once per test
// program), the screen opened on a fresh edit copy and the records restored after each test.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "settings/controltable.h"
#include "settings/wizardparawidget.h"
#include "tests/widgets/kitfixture.h"

#include <gtest/gtest.h>

namespace settingstest {

class SettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    WizardParaWidget* screen() const { return gpWin->wizardParaWidget; }
    // Opens the screen as "System Param" does: the edit copy made from the record in force.
    void open();
    void close();
    QWidget* control(const QString& name) const;
    const settings::ControlRow& row(const QString& name) const;

    WizardPara savedLive;
    int savedLan = 0;
    int savedAccess = 0;
};

using kit::WhenShown;

// Saves a picture of `w` as it stands on a screen of gShowW x gShowH (at its place, over a dark
// background) as <CLEARMOULD_SHOTS>/<name>.png.
void ShotOnScreen(QWidget* w, const QString& name);

}  // namespace settingstest

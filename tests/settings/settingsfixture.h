#pragma once
// Shared set-up of the settings screen tests: the station's main window (built once per test
// program), the screen opened on a fresh edit copy, the records restored after each test, and a
// helper that acts on a dialog once it is on screen.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "settings/controltable.h"
#include "settings/wizardparawidget.h"

#include <QDialog>
#include <QTimer>

#include <functional>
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

// Runs `act` as soon as `box` is on screen (inside its exec()).
class WhenShown {
public:
    WhenShown(QDialog* box, std::function<void()> act);
    int shown = 0;

private:
    QDialog* box_;
    std::function<void()> act_;
    QTimer timer_;
};

}  // namespace settingstest

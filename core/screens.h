#pragma once
// The screens and dialogs that the main window makes once at start-up and navigates between.
// Each belongs to its own subsystem. A screen whose subsystem is not part of the station yet is
// only declared here, with what the main window calls of it: no instance of it can be made, so
// its pointer in the main window stays null and every caller tests it. The subsystem that builds
// such a screen replaces its declaration here by an include of its own header.
#include <QWidget>

#include "network/othernetwidget.h"
#include "settings/customionamewidget.h"
#include "settings/hardwareconfigurationwidget.h"
#include "settings/helpwidget.h"
#include "settings/iowidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "view/drawroiwidget.h"

class MoJuWizard;

#pragma once
// The operation record of a confirmed settings commit: "Modify the system parameters" followed by
// one entry per changed setting, in a fixed order. A pure function of the two records (and the
// language in force): it reads nothing else and changes nothing, so it can be checked field by
// field. The password never appears in it, only the fact that it changed.
#include <QString>

class WizardPara;

namespace settings {

// The text for the record in force `before` and the committed edit copy `after`.
QString BuildChangeLog(const WizardPara& before, const WizardPara& after);

}  // namespace settings

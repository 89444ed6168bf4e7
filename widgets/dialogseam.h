#pragma once
// Lets tests and end-to-end runs answer the shared dialogs: when an answer is set, a modal warning
// is confirmed and a yes/no question answered at once, without waiting for a touch. The answer
// comes from setAutoAnswer() or, for whole-station runs, from CLEARMOULD_DIALOG_ANSWER=yes|no.
// On the panel nothing is set and every dialog waits for the operator.
#include <QString>

namespace dialogseam {

enum class Answer { None, Yes, No };

Answer autoAnswer();
void setAutoAnswer(Answer a);
// Every message answered through the seam, in order (for tests to check what was asked).
QStringList& answered();

}  // namespace dialogseam

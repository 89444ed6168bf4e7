#pragma once
// Lets tests and end-to-end runs answer the shared dialogs: when an answer is set, a modal warning
// is confirmed and a yes/no question answered at once, without waiting for a touch. The answer
// comes from setAutoAnswer() or, for whole-station runs of the development build, from
// CLEARMOULD_DIALOG_ANSWER=yes|no (the panel build does not read it). Answers queued with
// queueAnswer() are used first, one per dialog, in order. On the panel nothing is set and every
// dialog waits for the operator. Non-modal notices are never answered.
#include <QString>

namespace dialogseam {

enum class Answer { None, Yes, No };

Answer autoAnswer();
void setAutoAnswer(Answer a);
// One answer for the next dialog that asks (before the standing answer).
void queueAnswer(Answer a);
void clearQueue();
// Every message answered through the seam, in order (for tests to check what was asked).
QStringList& answered();

// Used by the dialogs' exec(): when the seam answers, records `message`, sets *yes and returns
// true; otherwise returns false and the dialog waits for the operator.
bool take(const QString& message, bool* yes);

}  // namespace dialogseam

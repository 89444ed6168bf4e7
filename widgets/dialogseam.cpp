#include "widgets/dialogseam.h"

#include <QList>
#include <QStringList>

namespace dialogseam {

namespace {
bool gInit = false;
Answer gAnswer = Answer::None;

QList<Answer>& queue()
{
    static QList<Answer> q;
    return q;
}
}  // namespace

Answer autoAnswer()
{
    if (!gInit) {
        gInit = true;
#ifndef CLEARMOULD_PANEL
        // Whole-station runs of the development build only. The panel never reads it: an answer
        // from the environment would confirm "clear the binding and reboot" for the operator.
        const QString env = qEnvironmentVariable("CLEARMOULD_DIALOG_ANSWER").trimmed().toLower();
        if (env == QLatin1String("yes"))
            gAnswer = Answer::Yes;
        else if (env == QLatin1String("no"))
            gAnswer = Answer::No;
#endif
    }
    return gAnswer;
}

void setAutoAnswer(Answer a)
{
    gInit = true;
    gAnswer = a;
}

void queueAnswer(Answer a)
{
    if (a != Answer::None)
        queue().append(a);
}

void clearQueue() { queue().clear(); }

QStringList& answered()
{
    static QStringList list;
    return list;
}

bool take(const QString& message, bool* yes)
{
    Answer a = Answer::None;
    if (!queue().isEmpty())
        a = queue().takeFirst();
    else
        a = autoAnswer();
    if (a == Answer::None)
        return false;
    answered() << message;
    if (yes)
        *yes = a == Answer::Yes;
    return true;
}

}  // namespace dialogseam

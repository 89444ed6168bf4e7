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
        const QString env = qEnvironmentVariable("CLEARMOULD_DIALOG_ANSWER").trimmed().toLower();
        if (env == QLatin1String("yes"))
            gAnswer = Answer::Yes;
        else if (env == QLatin1String("no"))
            gAnswer = Answer::No;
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

#include "widgets/dialogseam.h"

#include <QStringList>

namespace dialogseam {

namespace {
bool gInit = false;
Answer gAnswer = Answer::None;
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

QStringList& answered()
{
    static QStringList list;
    return list;
}

}  // namespace dialogseam

/*
 * Builds border style sheets for text fields: an accent number is turned into a colour name, which
 * goes with the idle colour into one sheet.
 */
#include "widgets/style.h"

#include <QLineEdit>

const char* const C_Type_COM::kNormalBorder = "#DCE4EC";

C_Type_COM::C_Type_COM(QWidget* parent) : QWidget(parent) {}

QString C_Type_COM::colorName(int color)
{
    static const char* const kAccents[4] = {"#34495E", "#1ABC9C", "#3498DB", "#E74C3C"};
    if (color < 0 || color > 3)
        return QString();
    return QString::fromLatin1(kAccents[color]);
}

void C_Type_COM::setTxtQss(QLineEdit* edit, C_Color color)
{
    const QString accent = colorName(int(color));
    if (accent.isEmpty())
        return;
    setTxtQss(edit, QString::fromLatin1(kNormalBorder), accent);
}

void C_Type_COM::setTxtQss(QLineEdit* edit, const QString& normalColor, const QString& focusColor)
{
    if (!edit)
        return;
    // Each piece gets its own arg call before the two are joined, since both use %1. Equal border
    // widths keep the text from shifting on focus.
    edit->setStyleSheet(
        QStringLiteral("QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid %1;}")
            .arg(normalColor)
        + QStringLiteral("QLineEdit:focus{border:2px solid %1;}").arg(focusColor));
}

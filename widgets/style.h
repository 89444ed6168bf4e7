#pragma once
// Style-sheet builders of the panel: every text field gets a rounded border, light while idle and
// in one of four accent colours while it has the focus.
#include <QString>
#include <QWidget>

class QLineEdit;

class C_Type_COM : public QWidget {
    Q_OBJECT
public:
    // Accent colours.
    enum C_Color { C_Color0 = 0, C_Color1 = 1, C_Color2 = 2, C_Color3 = 3 };

    explicit C_Type_COM(QWidget* parent = nullptr);

    // Idle border "#DCE4EC", focus border in the accent; a colour outside 0..3 changes nothing.
    static void setTxtQss(QLineEdit* edit, C_Color color);
    // Replaces the field's whole style sheet with the text-field style in these two colours.
    static void setTxtQss(QLineEdit* edit, const QString& normalColor, const QString& focusColor);

    // Colour name of an accent, empty outside 0..3.
    static QString colorName(int color);
    static const char* const kNormalBorder;
};

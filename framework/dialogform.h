#pragma once

#include "framework/formgeometry.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <utility>
#include <vector>

// Gives a dialog the fixed dialog border: a title bar with the system menu and the close box, no
// minimise or maximise box and no resizing (the dialog keeps the one size it is given). Where
// the window manager offers a minimise box all the same, a minimised dialog comes straight back,
// since a modal dialog out of sight would leave its owner blocked with nothing to return to.
void SetFixedDialogBorder(QWidget *dialog);

// A dialog of the program's own, as its windows are built: the form font, the fixed dialog
// border around a client area laid out in design pixels, centred on the screen at its first
// showing and opened where it was left at later ones. Escape does nothing: these dialogs have no
// Cancel button, and the close box leaves them.
class TDialogForm : public QDialog
{
    Q_OBJECT
public:
    TDialogForm(QWidget *parent, const QString &caption, int clientWidth, int clientHeight);

protected:
    const TFormScale &Scale() const { return FScale; }

    // A label at a place in design pixels, as large as its text. When right is given, the text
    // ends at or before that design x: a text that would run further, into the edge of its panel
    // say, is drawn a little narrower, since the font that stands in for the form font may be
    // wider than the one the layout was made for. Its size is found when the dialog is first
    // shown: measuring text loads fonts, which the start of the program, building dialogs it
    // does not show yet, need not wait for.
    QLabel *MakeLabel(const QString &text, QWidget *parent, int left, int top, int right = 0) const;
    // A label that names a field: its access key focuses the field, and it ends clear of it
    // (sized at the first showing too).
    QLabel *MakeLabel(const QString &text, QWidget *parent, int left, int top,
                      QWidget *field) const;

    // Runs at each showing by the program, after the first one has centred the dialog; not when
    // the window system shows it again after it was hidden.
    virtual void FormShown() {}

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Draws the label narrower where its text is wider than room pixels.
    static void FitLabel(QLabel *label, int room);

    TFormScale FScale;
    bool FPlaced = false;
    // Labels sized at the first showing, each with its room in pixels (-1 for no limit).
    mutable std::vector<std::pair<QPointer<QLabel>, int>> FUnsizedLabels;
};

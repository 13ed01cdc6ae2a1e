#include "framework/dialogform.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace {

// The narrowest a label is drawn to fit its room, in per cent of its font's width: narrower
// text reads worse than a label that touches its neighbour.
constexpr int NarrowestStretch = 80;
// The least room between a label and the field it names, in design pixels.
constexpr int FieldGap = 4;

// Brings a fixed dialog back as soon as the window manager has minimised it.
class TKeepRestored : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto *dialog = static_cast<QWidget *>(watched);
            if (dialog->windowState() & Qt::WindowMinimized) {
                // Not from inside the state change that the window system is still reporting.
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
                    dialog->activateWindow();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void SetFixedDialogBorder(QWidget *dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->installEventFilter(new TKeepRestored(dialog));
}

TDialogForm::TDialogForm(QWidget *parent, const QString &caption, int clientWidth, int clientHeight)
    : QDialog(parent), FScale(FormFont())
{
    setWindowTitle(caption);
    SetFixedDialogBorder(this);
    setFont(FormFont());
    setFixedSize(FScale.Size(clientWidth, clientHeight));
}

QLabel *TDialogForm::MakeLabel(const QString &text, QWidget *parent, int left, int top,
                               int right) const
{
    auto *label = new QLabel(text, parent);
    label->move(FScale(left), FScale(top));
    FUnsizedLabels.emplace_back(label, right > 0 ? FScale(right) - FScale(left) : -1);
    return label;
}

QLabel *TDialogForm::MakeLabel(const QString &text, QWidget *parent, int left, int top,
                               QWidget *field) const
{
    auto *label = new QLabel(text, parent);
    // Only a label with a buddy takes its "&" for an access key, and is measured without it.
    label->setBuddy(field);
    label->move(FScale(left), FScale(top));
    FUnsizedLabels.emplace_back(label, field->x() - FScale(FieldGap) - label->x());
    return label;
}

void TDialogForm::FitLabel(QLabel *label, int room)
{
    if (label->width() <= room)
        return;
    QFont font = label->font();
    int stretch = std::max(NarrowestStretch, 100 * room / label->width());
    for (;; --stretch) {
        font.setStretch(stretch);
        label->setFont(font);
        label->adjustSize();
        if (label->width() <= room || stretch == NarrowestStretch)
            break;
    }
}

void TDialogForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show is the window system showing the window again, not a showing.
    if (event->spontaneous())
        return;
    if (!FPlaced) {
        for (const auto &[label, room] : FUnsizedLabels) {
            if (!label)
                continue;
            label->adjustSize();
            if (room >= 0)
                FitLabel(label, room);
        }
        FUnsizedLabels.clear();
        CentreOnScreen(this);
        FPlaced = true;
    }
    FormShown();
}

void TDialogForm::keyPressEvent(QKeyEvent *event)
{
    // Escape would reject the dialog; Enter still presses the default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Shows one line of text in a label stretched across the bar; the label itself holds the text.
 */
#include "framework/statusbar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent), FText(new QLabel(this))
{
    FText->setObjectName(QStringLiteral("SimpleText"));
    addWidget(FText, 1);
    setSizeGripEnabled(true);
}

QString TStatusBar::SimpleText() const
{
    return FText->text();
}

void TStatusBar::SetSimpleText(const QString &text)
{
    FText->setText(text);
}

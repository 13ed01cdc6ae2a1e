#pragma once

#include <QStatusBar>

class QLabel;

// A one-part status line whose text changes only when the program sets it (no hints).
class TStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    QString SimpleText() const;
    void SetSimpleText(const QString &text);

private:
    QLabel *FText;
};

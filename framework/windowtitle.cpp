#include "framework/windowtitle.h"

#include <QString>
#include <QWidget>

void SetWindowTitleAsIs(QWidget *window, const QString &title)
{
    // Qt shows a doubled "[*][*]" as one "[*]" and drops a single one.
    QString escaped = title;
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window->setWindowTitle(escaped);
}

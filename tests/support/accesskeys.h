#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// Why access keys shown in a window would not act: a label whose key has nothing to focus (no
// buddy, or one that takes no focus), or one key shared by two controls in view at once, which
// makes it move between them instead of acting. Looks at the controls shown now, so each page of
// a notebook is looked at on its own.
inline QStringList AccessKeyFaults(QWidget *window)
{
    QStringList faults;
    QMap<QString, QString> owners;
    auto take = [&](const QString &text) {
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty())
            return;
        if (owners.contains(key))
            faults << QStringLiteral("\"%1\" and \"%2\" share %3").arg(owners[key], text, key);
        else
            owners.insert(key, text);
    };
    for (QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->isVisibleTo(window))
            continue;
        if (auto *label = qobject_cast<QLabel *>(control)) {
            if (QKeySequence::mnemonic(label->text()).isEmpty())
                continue;
            const QWidget *buddy = label->buddy();
            if (!buddy || buddy == label || buddy->focusPolicy() == Qt::NoFocus)
                faults << QStringLiteral("\"%1\" focuses nothing").arg(label->text());
            take(label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            take(button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
            take(group->title());
        } else if (auto *tabs = qobject_cast<QTabBar *>(control)) {
            for (int tab = 0; tab < tabs->count(); ++tab)
                take(tabs->tabText(tab));
        }
    }
    return faults;
}

// The same for the items of one menu or of the menu bar: a letter two items share only moves
// between them.
inline QStringList MenuAccessKeyFaults(const QWidget *menu)
{
    QStringList faults;
    QMap<QString, QString> owners;
    for (const QAction *item : menu->actions()) {
        const QString key = QKeySequence::mnemonic(item->text()).toString();
        if (!item->isVisible() || key.isEmpty())
            continue;
        if (owners.contains(key))
            faults
                << QStringLiteral("\"%1\" and \"%2\" share %3").arg(owners[key], item->text(), key);
        else
            owners.insert(key, item->text());
    }
    return faults;
}

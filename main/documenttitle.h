#pragma once

#include <QString>

// The title of the main window before any file has been opened or viewed.
inline const QString BareTitle = QStringLiteral("Brackenscribe");

// The main window's title for a document: the bare title, " - " and the file's name without
// its directory. It is always longer than the bare title, which auto-save relies on.
QString DocumentTitle(const QString &path);

// True for the bare title: no file has been opened or viewed since start.
bool IsBareTitle(const QString &title);

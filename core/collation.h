#pragma once

#include <QStringList>

// Sorts names ignoring letter case by the user's locale, as the lists of the windows show them.
// Names that compare equal keep their order.
void SortIgnoringCase(QStringList &names);

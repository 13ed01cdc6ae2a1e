/*
 * Builds one collator per call from the default QLocale and shares it between all comparisons of
 * the stable sort.
 */
#include "core/collation.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>

void SortIgnoringCase(QStringList &names)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

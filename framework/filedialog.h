#pragma once

#include <QList>
#include <QString>

class QWidget;

// One entry of a file dialog's type list: the description shown and the patterns matched.
struct TFileFilter
{
    QString Description;
    QString Patterns; // separated by ";", such as "*.pas;*.dpr"
};

// The standard open and save dialogs. A dialog remembers its file name and chosen type between
// runs: OK stores what was chosen, Cancel leaves both as they were.
class TFileDialog
{
public:
    enum class TKind
    {
        Open, // the path and the file must exist
        Save  // the directory must exist; an existing file is replaced without a question
    };

    explicit TFileDialog(TKind kind);

    QString Title;
    QString FileName;
    QList<TFileFilter> Filter;
    int FilterIndex = 1; // 1-based, as the type list counts

    // Runs the dialog modally; true for OK.
    bool Execute(QWidget *owner);

private:
    TKind FKind;
};

// The name patterns a filter entry matches: "*.*" matches every file, also one without a dot.
QStringList FilterPatterns(const TFileFilter &filter);

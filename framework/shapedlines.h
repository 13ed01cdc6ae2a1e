#pragma once

#include <QStringView>

#include <functional>

class QTextBlock;
class QTextDocument;

// Which of the editor's lines are drawn with full shaping. The editor draws its text without the
// optional shaping that Latin text does without (see TMemo::ApplyTextFont), which is much faster
// on long lines. Text of other kinds needs shaping to show right: right-to-left scripts mirror
// their brackets, joining scripts join, marks find their places; and unshaped text leaves out
// private-use characters, so placeholders of bytes would not show. A line that holds any of these
// is drawn with shaping, through a format that its layout keeps.
class TShapedLines
{
public:
    // placeholdersSeen is called the first time a line holds a placeholder.
    explicit TShapedLines(std::function<void()> placeholdersSeen);

    // During a load, inside its edit block: the text just inserted at position.
    void Mark(QTextDocument *document, int position, QStringView text);
    // After a change of the text (the document's contentsChange): looks again at the lines from
    // the one holding from to the one holding from + length. True when a line changed its way.
    bool Update(QTextDocument *document, int from, int length);

    // What a line's text needs.
    static bool NeedsShaping(QStringView text);
    static bool HoldsPlaceholder(QStringView text);

private:
    // True when the line changed its way.
    static bool SetShaped(QTextBlock block, bool shaped);
    void SeePlaceholders();

    std::function<void()> FPlaceholdersSeen;
    bool FPlaceholders = false;
};

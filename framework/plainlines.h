#pragma once

#include <QStringView>

#include <functional>

class QTextBlock;
class QTextDocument;

// Which of the editor's lines are drawn without shaping, and whether the text holds placeholders
// of bytes.
//
// The editor's text is shaped as Qt shapes it by default: right-to-left scripts mirror their
// brackets, joining scripts join, and the placeholders' private-use characters are drawn (Qt
// leaves such characters out of unshaped text). But shaping a line is most of the time its
// layout takes, which tells in lines of a megabyte, laid out again at every keystroke. So a long
// line of text that looks the same unshaped (Latin, Greek, Cyrillic, punctuation and symbols) is
// drawn without the optional shaping, as a plain edit control draws it, through a format that
// its layout keeps.
class TPlainLines
{
public:
    // placeholdersSeen is called the first time the text holds a placeholder.
    explicit TPlainLines(std::function<void()> placeholdersSeen);

    // A load tells the text it inserts, piece after piece, inside its edit block, and then that
    // it is done.
    void BeginLoad();
    void Load(QTextDocument *document, int position, QStringView text);
    void EndLoad(QTextDocument *document);

    // After a change of the text (the document's contentsChange): looks again at the lines from
    // the one holding from to the one holding from + length. True when a line changed its way.
    bool Update(QTextDocument *document, int from, int length);

    // Whether text shows the same without shaping.
    static bool LooksTheSameUnshaped(QStringView text);
    static bool HoldsPlaceholder(QStringView text);

private:
    // True when the line changed its way.
    static bool SetUnshaped(QTextBlock block, bool unshaped);
    void EndLoadedLine(QTextDocument *document, int end);
    void SeePlaceholders();

    std::function<void()> FPlaceholdersSeen;
    bool FPlaceholders = false;
    // The line a load is in: where it starts, and whether all of it so far looks the same
    // unshaped.
    int FLineStart = 0;
    bool FLinePlain = true;
};

#pragma once

#include <QPlainTextDocumentLayout>

class QTextBlock;

// The editor's document layout: QPlainTextDocumentLayout, but a long line is broken into screen
// lines in time that grows with its length. Qt's own line breaking, when a word does not fit,
// looks for the end of the word from the start of every screen line, and a line without break
// opportunities (a base64 blob, a dump of hex digits) is one word: a megabyte of it took over a
// minute. Here each screen line that starts in such a run is broken anywhere at once, which is
// where Qt's breaking ends up, so the lines come out the same.
class TMemoLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit TMemoLayout(QTextDocument *document);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    bool LaysOut(const QTextBlock &block) const;
    void LayOut(const QTextBlock &block);

    // The block count as the base class last saw it: it handles a change within one block
    // without relaying its neighbours only while the count stays the same.
    int FBlockCount = 1;
};

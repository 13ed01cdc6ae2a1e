#include "framework/memolayout.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <optional>

namespace {

// A screen line whose first word runs on for more than this many characters is broken anywhere
// at once: no word that long fits on a screen line. Should it fit all the same, the line is laid
// out again as Qt lays it out.
constexpr qsizetype LongWord = 512;

// Lines up to this long are left to QPlainTextDocumentLayout: no word in them can cost much.
constexpr int LongLine = 4 * LongWord;

// The text that a block's layout breaks into lines: the block's, with the input method's
// unfinished text where it stands.
QString LayoutText(const QTextBlock &block)
{
    QString text = block.text();
    const QTextLayout *layout = block.layout();
    if (!layout->preeditAreaText().isEmpty())
        text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
    return text;
}

// Where the next break opportunity after a position lies, as far as the layout needs to know:
// at a white space (Qt breaks before one) or where Unicode's line breaking allows a break, or
// somewhere beyond a given distance. Asked for positions that only grow, as screen lines are laid
// out one after the other, it looks at each character once; Unicode's rules are worked out only
// for a line with a long stretch without white space.
class TBreakOpportunities
{
public:
    explicit TBreakOpportunities(const QString &text) : FText(text) {}

    // The first break opportunity after position, or one more than limit characters on if
    // there is none up to there.
    qsizetype After(qsizetype position, qsizetype limit)
    {
        const qsizetype end = std::min(position + limit + 1, FText.size());
        // On from the white space found before, or from where that search stopped.
        FSpace = std::max(FSpace, position + 1);
        while (FSpace < end && !FText.at(FSpace).isSpace())
            ++FSpace;
        if (FSpace < end)
            return FSpace;
        if (!FFinder)
            FFinder.emplace(QTextBoundaryFinder::Line, FText);
        if (FBoundary <= position) {
            FFinder->setPosition(position);
            FBoundary = FFinder->toNextBoundary();
            if (FBoundary < 0)
                FBoundary = FText.size();
        }
        return std::min(FSpace, FBoundary);
    }

private:
    const QString &FText;
    std::optional<QTextBoundaryFinder> FFinder;
    // The next white space after the last position asked for, or where the search for it stopped.
    qsizetype FSpace = 0;
    qsizetype FBoundary = 0;
};

} // namespace

TMemoLayout::TMemoLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

bool TMemoLayout::LaysOut(const QTextBlock &block) const
{
    const QTextOption::WrapMode wrap = document()->defaultTextOption().wrapMode();
    return block.isValid() && block.length() > LongLine && wrap != QTextOption::NoWrap &&
           wrap != QTextOption::ManualWrap;
}

QRectF TMemoLayout::blockBoundingRect(const QTextBlock &block) const
{
    // The base class lays out a block that has no lines yet here; this one gets there first.
    if (LaysOut(block) && block.layout()->lineCount() == 0)
        const_cast<TMemoLayout *>(this)->LayOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TMemoLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // A change within one long line: what the base class does, with this class's line breaking.
    QTextDocument *doc = document();
    const QTextBlock block = doc->findBlock(from);
    if (doc->blockCount() == FBlockCount && LaysOut(block) &&
        block == doc->findBlock(qMax(0, from + charsRemoved + charsAdded - 1))) {
        const qreal height = blockBoundingRect(block).height();
        LayOut(block);
        if (blockBoundingRect(block).height() == height)
            emit updateBlock(block);
        else
            emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    FBlockCount = doc->blockCount();
}

void TMemoLayout::LayOut(const QTextBlock &block)
{
    QTextDocument *doc = document();
    const qreal margin = doc->documentMargin();
    const QTextOption option = doc->defaultTextOption();
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);

    // The width the base class breaks lines at: the editor's, which it keeps as the frame's
    // width (it grows beyond that only for a glyph wider than a line).
    qreal width = frameBoundingRect(nullptr).width();
    if (width <= 0)
        width = qreal(INT_MAX);
    width -= 2 * margin;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        width -= QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));

    QTextLayout *layout = block.layout();
    const QString text = LayoutText(block);
    TBreakOpportunities breaks(text);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal height = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        const qsizetype next = breaks.After(line.textStart(), LongWord);
        if (next - line.textStart() > LongWord) {
            layout->setTextOption(anywhere);
            line.setLineWidth(width);
            layout->setTextOption(option);
            if (line.textStart() + line.textLength() >= next)
                line.setLineWidth(width);
        } else {
            line.setLineWidth(width);
        }
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout->endLayout();

    const int lines = doc->lineCount();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != lines)
        emit documentSizeChanged(documentSize());
}

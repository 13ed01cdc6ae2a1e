#include "framework/shapedlines.h"

#include "core/filetext.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

namespace {

// A shaped line's block says so in its user state, so that lines are told apart without
// creating a layout for each.
constexpr int ShapedState = 1;
constexpr int PlainState = -1; // the state a block starts with

// Whether a line holding this UTF-16 unit is shaped. Below U+0590 are Latin, Greek, Cyrillic and
// Armenian with their marks, and U+2000..U+2BFF holds punctuation, symbols, arrows and box
// drawing: all shown right without shaping, but for the controls of direction and joining among
// the punctuation. Everything else is shaped: other scripts (CJK is shaped only for being left
// out here), surrogates (emoji, and the placeholders of bytes), private use.
bool UnitNeedsShaping(char16_t unit)
{
    if (unit < 0x0590)
        return false;
    if (unit >= 0x2000 && unit <= 0x2BFF)
        return (unit >= 0x200B && unit <= 0x200F) || (unit >= 0x202A && unit <= 0x202E) ||
               (unit >= 0x2060 && unit <= 0x206F);
    return true;
}

bool IsPlaceholderAt(QStringView text, qsizetype k)
{
    return text[k].unicode() == FileText::PlaceholderHigh && k + 1 < text.size() &&
           text[k + 1].unicode() >= FileText::PlaceholderLow &&
           text[k + 1].unicode() <= FileText::PlaceholderLow + 0xFF;
}

} // namespace

TShapedLines::TShapedLines(std::function<void()> placeholdersSeen)
    : FPlaceholdersSeen(std::move(placeholdersSeen))
{
}

bool TShapedLines::NeedsShaping(QStringView text)
{
    for (const QChar character : text)
        if (UnitNeedsShaping(character.unicode()))
            return true;
    return false;
}

bool TShapedLines::HoldsPlaceholder(QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k)
        if (IsPlaceholderAt(text, k))
            return true;
    return false;
}

void TShapedLines::Mark(QTextDocument *document, int position, QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (!UnitNeedsShaping(text[k].unicode()))
            continue;
        if (!FPlaceholders && IsPlaceholderAt(text, k))
            SeePlaceholders();
        const QTextBlock block = document->findBlock(position + int(k));
        SetShaped(block, true);
        // The rest of the line needs no look, unless for the first placeholder.
        if (FPlaceholders)
            k = block.position() + block.length() - 1 - position;
    }
}

bool TShapedLines::Update(QTextDocument *document, int from, int length)
{
    bool changed = false;
    const QTextBlock last = document->findBlock(from + length);
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!FPlaceholders && HoldsPlaceholder(text))
            SeePlaceholders();
        changed = SetShaped(block, NeedsShaping(text)) || changed;
        if (block == last)
            break;
    }
    return changed;
}

bool TShapedLines::SetShaped(QTextBlock block, bool shaped)
{
    if ((block.userState() == ShapedState) == shaped)
        return false;
    block.setUserState(shaped ? ShapedState : PlainState);
    if (!shaped) {
        block.layout()->clearFormats();
        return true;
    }
    // A format over the whole line, however long it grows, that asks for the document's font
    // with shaping.
    QTextLayout::FormatRange whole;
    whole.start = 0;
    whole.length = std::numeric_limits<int>::max() / 2;
    const QTextDocument *document = block.document();
    whole.format.setFontStyleStrategy(
        QFont::StyleStrategy(document->defaultFont().styleStrategy() & ~QFont::PreferNoShaping));
    block.layout()->setFormats({whole});
    return true;
}

void TShapedLines::SeePlaceholders()
{
    FPlaceholders = true;
    if (FPlaceholdersSeen)
        FPlaceholdersSeen();
}

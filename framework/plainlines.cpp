#include "framework/plainlines.h"

#include "core/filetext.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

namespace {

// Lines at least this long (in characters) are drawn unshaped when they look the same so:
// shaping a shorter one takes no time worth saving.
constexpr int LongLine = 16 * 1024;

// Whether a UTF-16 unit looks the same unshaped. Below U+0590 are Latin, Greek, Cyrillic and
// Armenian with their marks, and U+2000..U+2BFF holds punctuation, symbols, arrows and box
// drawing: all alike unshaped, but for the controls of direction and joining among the
// punctuation. Everything else is not: other scripts, surrogates (emoji, and the placeholders of
// bytes), private use.
bool LooksTheSameUnshaped(char16_t unit)
{
    if (unit < 0x0590)
        return true;
    if (unit >= 0x2000 && unit <= 0x2BFF)
        return !((unit >= 0x200B && unit <= 0x200F) || (unit >= 0x202A && unit <= 0x202E) ||
                 (unit >= 0x2060 && unit <= 0x206F));
    return false;
}

bool IsPlaceholderAt(QStringView text, qsizetype k)
{
    return text[k].unicode() == FileText::PlaceholderHigh && k + 1 < text.size() &&
           text[k + 1].unicode() >= FileText::PlaceholderLow &&
           text[k + 1].unicode() <= FileText::PlaceholderLow + 0xFF;
}

} // namespace

TPlainLines::TPlainLines(std::function<void()> placeholdersSeen)
    : FPlaceholdersSeen(std::move(placeholdersSeen))
{
}

bool TPlainLines::LooksTheSameUnshaped(QStringView text)
{
    for (const QChar character : text)
        if (!::LooksTheSameUnshaped(character.unicode()))
            return false;
    return true;
}

bool TPlainLines::HoldsPlaceholder(QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k)
        if (IsPlaceholderAt(text, k))
            return true;
    return false;
}

void TPlainLines::BeginLoad()
{
    FLineStart = 0;
    FLinePlain = true;
}

void TPlainLines::Load(QTextDocument *document, int position, QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t unit = text[k].unicode();
        if (unit == FileText::ParagraphSeparator) {
            EndLoadedLine(document, position + int(k));
        } else if (!::LooksTheSameUnshaped(unit)) {
            FLinePlain = false;
            if (!FPlaceholders && IsPlaceholderAt(text, k))
                SeePlaceholders();
        }
    }
}

void TPlainLines::EndLoad(QTextDocument *document)
{
    EndLoadedLine(document, document->characterCount() - 1);
}

void TPlainLines::EndLoadedLine(QTextDocument *document, int end)
{
    if (FLinePlain && end - FLineStart >= LongLine)
        SetUnshaped(document->findBlock(FLineStart), true);
    FLineStart = end + 1;
    FLinePlain = true;
}

bool TPlainLines::Update(QTextDocument *document, int from, int length)
{
    // The lines inside a change are new, and short ones new lines have no format to lose: only
    // the lines at its ends, and long lines, need a look at their layouts (looking makes one).
    bool changed = false;
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(from + length);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const bool long_ = block.length() > LongLine;
        const bool look = long_ || block == first || block == last;
        if (look || !FPlaceholders) {
            const QString text = block.text();
            if (!FPlaceholders && HoldsPlaceholder(text))
                SeePlaceholders();
            if (look)
                changed = SetUnshaped(block, long_ && LooksTheSameUnshaped(text)) || changed;
        }
        if (block == last)
            break;
    }
    return changed;
}

bool TPlainLines::SetUnshaped(QTextBlock block, bool unshaped)
{
    // Only this class gives a line's layout formats.
    QTextLayout *layout = block.layout();
    if (layout->formats().isEmpty() != unshaped)
        return false;
    if (!unshaped) {
        layout->clearFormats();
        return true;
    }
    // A format over the whole line, however long it grows, that asks for the document's font
    // without the optional shaping.
    QTextLayout::FormatRange whole;
    whole.start = 0;
    whole.length = std::numeric_limits<int>::max() / 2;
    whole.format.setFontStyleStrategy(QFont::StyleStrategy(
        block.document()->defaultFont().styleStrategy() | QFont::PreferNoShaping));
    layout->setFormats({whole});
    return true;
}

void TPlainLines::SeePlaceholders()
{
    FPlaceholders = true;
    if (FPlaceholdersSeen)
        FPlaceholdersSeen();
}

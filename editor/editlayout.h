#pragma once

#include "core/displaytext.h"
#include "core/textchange.h"

#include <QFont>
#include <QList>
#include <QStaticText>
#include <QString>
#include <QTextLayout>

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

class QPainter;
class TTextStore;

// A row on screen: one row of the wrapped layout of one segment of a line.
struct TRowRef
{
    qint64 Line = 0;
    int Segment = 0;
    int Row = 0;

    friend bool operator==(const TRowRef &, const TRowRef &) = default;
    // Rows in the order they are shown.
    friend bool operator<(const TRowRef &a, const TRowRef &b)
    {
        return std::tie(a.Line, a.Segment, a.Row) < std::tie(b.Line, b.Segment, b.Row);
    }
};

// One segment of a line, laid out to the editor's width.
struct TSegmentLayout
{
    qint64 Begin = 0; // in the text
    qint64 End = 0;
    TDisplayText Display;
    QTextLayout Layout;
    // The rows shown, and their height: a chunk's layout may hold one more row, which the next
    // chunk shows.
    int Rows = 0;
    qreal Height = 0;
    // True when the segment ends where a row of its block goes on (a chunk of a block).
    bool EndsInRow = false;
    // Where input-method text being composed stands in the display text, and its length.
    int PreeditUnit = -1;
    int PreeditLength = 0;

    explicit TSegmentLayout(QByteArrayView bytes) : Display(bytes) {}

    int RowCount() const { return Rows; }
    // A unit of the display text <-> a position in the layout, which holds the composed text too.
    int ToLayout(int unit) const
    {
        return PreeditUnit >= 0 && unit > PreeditUnit ? unit + PreeditLength : unit;
    }
    int FromLayout(int index) const;
    // The layout position of the character at a unit of the display text (composed text
    // standing at that unit comes before it).
    int CharacterIndex(int unit) const
    {
        return PreeditUnit >= 0 && unit >= PreeditUnit ? unit + PreeditLength : unit;
    }
    // The layout position of the caret at a text position of this segment.
    int LayoutIndexOf(qint64 position) const { return ToLayout(Display.UnitOf(position - Begin)); }
    // The text position at a layout position, moved to the start of its character.
    qint64 PositionOf(int index) const { return Begin + Display.ByteOf(FromLayout(index)); }
};

// Lays out the editor's text for display, a segment at a time and only where asked: the rows
// on screen, and those the caret moves through. Layouts are kept until the text, the font or
// the width changes; an edit drops only the layouts of the lines it touched.
//
// Text positions are byte positions in the store. A position at the end of a segment that is
// not the last of its line belongs to the next segment, as a position at the end of a wrapped
// row belongs to the next row.
//
// What holds between calls, over the store as it is (CheckInvariants tells where it does not):
// - every line kept is a line of the store, and its length is the line's length;
// - a line's segments begin at 0 and at rising offsets inside the line, the first a block;
// - each block after the first begins where LineSegments ends the block before it, and the
//   block of the last segment found is the last block begun, with its end, once found, where
//   LineSegments ends it; a line whose segments are all found ends with that block's end;
// - a segment laid out holds exactly the bytes from its start to the next segment's, and the
//   rows it shows are rows of its layout;
// - the chunks kept aside after an edit begin at rising offsets, and there is a start for each;
// - text being composed stands inside the text, and a position is kept only with a text.
class TEditLayout
{
public:
    explicit TEditLayout(const TTextStore &store);
    ~TEditLayout();

    void SetFont(const QFont &font);
    // The width available to the text; rows are wrapped to it.
    void SetWidth(qreal width);
    qreal Width() const { return FWidth; }
    // The height of a row of the font.
    qreal RowHeight() const;
    // Forgets every layout.
    void Clear();
    // After an edit.
    void TextChanged(const TTextChange &change);
    // Forgets layouts far from the rows first to last (those on screen): segments of long lines
    // away from them, and lines away from them once there are many.
    void Trim(const TRowRef &first, const TRowRef &last);

    int SegmentCount(qint64 line);
    bool HasNextSegment(qint64 line, int segment);
    TSegmentLayout &Segment(qint64 line, int segment);
    // The segment of line that holds position.
    int SegmentOf(qint64 line, qint64 position);

    // The row that shows the caret at position.
    // (atCaret: at the text being composed, the row of the caret within it; else of its start.
    // An input method may place that caret past the end of the segment's text: then the last
    // row, and pastText, when given, is set.)
    TRowRef RowOf(qint64 position, bool atCaret = true, bool *pastText = nullptr);
    bool NextRow(TRowRef &row);
    bool PreviousRow(TRowRef &row);
    QTextLine Line(const TRowRef &row)
    {
        return Segment(row.Line, row.Segment).Layout.lineAt(row.Row);
    }
    // The caret position in the row nearest to x.
    qint64 PositionAt(const TRowRef &row, qreal x);
    // The first and the last caret position of the row: its start, and its end as the End key
    // finds it (before the blank at which a wrapped row was broken).
    qint64 RowStart(const TRowRef &row);
    qint64 RowEnd(const TRowRef &row);
    // The caret's x in its row.
    qreal CaretX(qint64 position);
    // Whether the segment that holds position is ordered right to left.
    bool IsRightToLeft(qint64 position);

    // The width of the frame of a placeholder of so many hex digits.
    qreal PlaceholderWidth(int digits) const;
    // Draws the frames of the placeholders of a segment laid out at origin, and their digits,
    // in the rows that meet clip: in the colour text, or selectedText where selected.
    void DrawPlaceholders(QPainter &painter, const TSegmentLayout &segment, const QPointF &origin,
                          const QRectF &clip, const QColor &text, const QColor &selectedText,
                          qint64 selectionStart, qint64 selectionEnd) const;

    // The next and the previous caret position in logical order, by characters (a cluster of
    // characters that the font shows as one counts as one) or by words; across line ends.
    qint64 NextPosition(qint64 position, QTextLayout::CursorMode mode);
    qint64 PreviousPosition(qint64 position, QTextLayout::CursorMode mode);
    // The start of the character before position (a combining mark alone, a placeholder),
    // which Backspace removes.
    qint64 PreviousCharacter(qint64 position);
    // The word at position: its start and end, or an empty range where there is none.
    std::pair<qint64, qint64> WordAt(qint64 position);

    // Text being composed by an input method, shown at position until it is committed; an
    // empty text ends it.
    void SetPreedit(qint64 position, const QString &text,
                    const QList<QTextLayout::FormatRange> &formats, int cursor);
    bool HasPreedit() const { return !FPreeditText.isEmpty(); }
    const QString &PreeditText() const { return FPreeditText; }
    // Where in the composed text x falls in the row (0 to its length), or -1 when it is not on
    // the composed text.
    int PreeditIndexAt(const TRowRef &row, qreal x);
    qint64 PreeditPosition() const { return FPreeditPosition; }
    // The layout index of the composing caret, or -1 when none is shown.
    int PreeditCursor() const { return FPreeditCursor; }

    // For tests: what of the above does not hold, or an empty text when all of it does. Lays
    // out nothing.
    QString CheckInvariants() const;

private:
    struct TLineEntry;

    using Layouts = std::vector<std::unique_ptr<TSegmentLayout>>;

    TLineEntry &Entry(qint64 line);
    // The line last found by Entry, until the lines kept change: walking the rows on screen asks
    // for one line many times over.
    qint64 FLastLine = -1;
    TLineEntry *FLastEntry = nullptr;
    void ForgetLastEntry() { FLastEntry = nullptr; }
    // The start of a line in the store, kept in its entry until the text changes: drawing and
    // walking the rows on screen asks for the same few lines again and again, and each look-up
    // in the store walks its tree and scans a stretch of its buffer.
    qint64 LineStart(qint64 line, TLineEntry &entry) const;
    quint64 FTextStamp = 1;
    // Takes back the chunks found before an edit when the last segment found begins one.
    static void TakeSpares(TLineEntry &entry);
    // Finds the line's segments up to the one after segment, or (target >= 0) up to the one
    // that holds the offset target; false when there is no segment.
    bool FindBound(qint64 line, TLineEntry &entry, size_t segment, qint64 target = -1);
    qint64 SegmentEndOffset(qint64 line, TLineEntry &entry, size_t segment);
    // The start and the end in the text of the block that holds a segment (a chunk's block).
    std::pair<qint64, qint64> BlockAround(qint64 line, int segment);
    // Where a word rule applied to the segment's display text puts position, found in the text of
    // the whole block where the segment's result ends at a chunk's edge, which is no edge of a
    // word: rule takes the display text and a unit and gives units.
    template <typename TRule>
    std::pair<qint64, qint64> InBlock(qint64 line, int segment, qint64 position, TRule rule);
    // Lays out a segment; endsLine when it reaches the end of its line, whole when it is a block
    // of its own rather than a chunk of rows, shaped when its line is drawn shaped; with
    // rowWidths, its first rows are broken wherever they are full at those widths; with
    // unshapedUnits, those ranges of its layout [from, to) are drawn without the optional shaping
    // where the rest is shaped.
    void LayOut(TSegmentLayout &segment, bool endsLine, bool whole, bool shaped,
                const std::vector<qreal> *rowWidths = nullptr,
                const QList<std::pair<int, int>> *unshapedUnits = nullptr) const;
    // Lays out a block of its bytes as one segment with the rows that it has when laid out in
    // chunks, so that its rows do not depend on whether the view passed over it.
    void LayOutAsChunks(TSegmentLayout &segment, QByteArrayView bytes, bool endsLine,
                        bool shaped) const;
    // Lines shorter than this are shaped whatever their text.
    static constexpr qint64 ShapedLineBytes = 16 * 1024;
    static bool IsShaped(qint64 lineLength);

    const TTextStore &FStore;
    QFont FFont;            // drawn without optional shaping
    QFont FShapedFont;      // for right-to-left text, whose brackets shaping mirrors
    QFont FPlaceholderFont; // the placeholders' digits
    // The widest hex digit's advance, plus a pixel; 0 until measured.
    mutable qreal FDigitWidth = 0;
    // The digits of the placeholders drawn so far, ready to draw again.
    const QStaticText &Label(const TShownItem &item) const;
    mutable std::unordered_map<quint64, QStaticText> FLabels;
    qreal FTabStop = 80;
    qreal FWidth = 0;
    std::map<qint64, TLineEntry> FLines;

    qint64 FPreeditPosition = -1;
    QString FPreeditText;
    QList<QTextLayout::FormatRange> FPreeditFormats;
    int FPreeditCursor = -1;
};

#include "fuzz/oracle/harness.h"

#include "editor/editcontrol.h"
#include "fuzz/oracle/events.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace EditOracle {

namespace {

// The font both widgets show: fixed pitch, so that tab stops fall on columns.
QFont OracleFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    return font;
}

// UTF-16 units of the text's first bytes; -1 when position is inside a UTF-8 sequence.
int UnitsOf(const QByteArray &text, qint64 position)
{
    if (position < 0 || position > text.size())
        return -1;
    if (position < text.size() && (uchar(text[position]) & 0xC0) == 0x80)
        return -1;
    return int(QString::fromUtf8(text.constData(), position).size());
}

bool DragRunnerCalled = false;

// A position in a line's layout, which holds the text being composed, as a position in its text.
int InText(const QTextLayout &layout, int index)
{
    const int at = layout.preeditAreaPosition();
    const int length = int(layout.preeditAreaText().size());
    if (at < 0 || index <= at)
        return index;
    return std::max(at, index - length);
}

// A position of text moved back to the start of the character (grapheme cluster) it is in.
int OnCharacter(const QString &text, int position)
{
    position = std::clamp(position, 0, int(text.size()));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(position);
    if (!characters.isAtBoundary())
        position = std::max<qsizetype>(0, characters.toPreviousBoundary());
    return position;
}

} // namespace

class THarness::TReference : public QPlainTextEdit
{
public:
    // Lays out every line. QPlainTextEdit lays out lines as they are shown and counts a line not
    // yet laid out as one row, so that its scrolling (by rows) depends on what was painted
    // before; laid out whole, it scrolls by the rows of the text, as it does over text shown once.
    void LayOutAll()
    {
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            blockBoundingRect(block);
    }
    // The position a press at the point (in the viewport) finds, as QPlainTextEdit looks for it:
    // from the block at the top, at the point moved by the view's offset, fractions of a pixel
    // and all (its cursorForPosition rounds the point down to whole pixels first, which can name
    // the row above where the press finds the row below).
    int PositionAt(QPointF point) const
    {
        const auto [block, offset] = HitAt(point);
        return block.position() + offset;
    }
    // The block such a press is in and the position in its layout (the text being composed
    // counted where it is composed).
    std::pair<QTextBlock, int> HitAt(QPointF point, bool asItDoes = true) const
    {
        const QPointF inContents = point - contentOffset();
        QTextBlock block = firstVisibleBlock();
        if (!block.isValid())
            return {block, 0};
        qreal top = 0;
        QRectF rect = blockBoundingRect(block);
        while (block.next().isValid() && rect.bottom() + top <= inContents.y()) {
            top += rect.height();
            block = block.next();
            rect = blockBoundingRect(block);
        }
        // QPlainTextEdit goes up by the height of the block it leaves (asItDoes), not of the
        // one it goes to.
        while (block.previous().isValid() && rect.top() + top > inContents.y()) {
            if (asItDoes)
                top -= rect.height();
            block = block.previous();
            rect = blockBoundingRect(block);
            if (!asItDoes)
                top -= rect.height();
        }
        const QTextLayout *layout = block.layout();
        const QPointF inBlock = inContents - QPointF(0, top);
        int offset = 0;
        for (int k = 0; layout && k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            const QRectF lineRect = line.naturalTextRect();
            if (lineRect.top() > inBlock.y()) {
                offset = std::min(offset, line.textStart());
            } else if (lineRect.bottom() <= inBlock.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                offset = line.xToCursor(inBlock.x(), overwriteMode()
                                                         ? QTextLine::CursorOnCharacter
                                                         : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        return {block, offset};
    }
    // The position a press at the point (in the viewport) finds once the composed text is gone,
    // as QPlainTextEdit looks for it after ending a composition: the composing line laid out
    // again without it (the line itself is left alone).
    int PositionWithoutComposition(QPointF point) const
    {
        const QTextBlock block = textCursor().block();
        const QTextLayout *layout = block.layout();
        if (!layout || layout->preeditAreaText().isEmpty() || layout->lineCount() == 0)
            return PositionAt(point);
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
        if (point.y() >= geometry.bottom() && !block.next().isValid())
            return block.position() + block.length() - 1;
        if (point.y() < geometry.top() || point.y() >= geometry.bottom())
            return PositionAt(point);
        QTextLayout plain(block.text(), font());
        plain.setTextOption(document()->defaultTextOption());
        const qreal margin = document()->documentMargin();
        const qreal width = layout->lineAt(0).width();
        qreal height = 0;
        plain.beginLayout();
        for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(margin, height));
            height += line.height();
        }
        plain.endLayout();
        const QPointF inBlock = point - geometry.topLeft();
        int offset = 0;
        for (int k = 0; k < plain.lineCount(); ++k) {
            const QTextLine line = plain.lineAt(k);
            const QRectF rect = line.naturalTextRect();
            if (rect.top() > inBlock.y()) {
                offset = std::min(offset, line.textStart());
            } else if (rect.bottom() <= inBlock.y()) {
                offset = std::max(offset, line.textStart() + line.textLength());
            } else {
                offset = line.xToCursor(inBlock.x());
                break;
            }
        }
        return block.position() + offset;
    }
    // Whether the view's top is a later row of the block (its scroll bar counts rows).
    bool TopInLaterRowOf(const QTextBlock &block) const
    {
        return firstVisibleBlock() == block &&
               verticalScrollBar()->value() > block.firstLineNumber();
    }
    bool ShowsWhole(const QTextBlock &block) const
    {
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
        return geometry.top() >= 0 && geometry.bottom() <= viewport()->height();
    }
    // The first position of the row at the top of the view, and that row's top in the viewport.
    std::pair<int, qreal> TopRow() const
    {
        const QTextBlock block = firstVisibleBlock();
        const qreal blockTop = blockBoundingGeometry(block).translated(contentOffset()).top();
        const QTextLayout *layout = block.layout();
        // QPlainTextEdit scrolls to a row (its scroll bar counts rows) and puts the bottom of the
        // row above's glyphs at the top edge, which can leave a pixel of that row in view.
        for (int k = 0; layout && k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            if (blockTop + line.y() >= -1)
                return {block.position() + InText(*layout, line.textStart()), blockTop + line.y()};
        }
        const QTextBlock next = block.next();
        if (next.isValid())
            return {next.position(), blockTop + blockBoundingGeometry(block).height()};
        return {block.position(), blockTop};
    }
};

THarness::THarness(const QString &text, int width)
    : FControl(std::make_unique<TEditControl>()), FReference(std::make_unique<TReference>()),
      FDoubleClickInterval(QApplication::doubleClickInterval())
{
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // The control's drag of a selection would run a nested event loop; it records instead.
        TEditControl::SetDragRunner([](QDrag &, Qt::DropActions, Qt::DropAction) {
            DragRunnerCalled = true;
            return Qt::IgnoreAction;
        });
    }
    // The same on every machine, whatever its desktop's settings.
    QApplication::setDoubleClickInterval(DoubleClickInterval);
    const QFont font = OracleFont();
    FControl->setFont(font);
    FControl->resize(width, Height);
    FReference->setFont(font);
    // The control's frame, so that the text stands at the same place in both.
    FReference->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    FReference->setLineWidth(FControl->lineWidth());
    FReference->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FReference->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FReference->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FReference->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetricsF metrics(font);
    FReference->setTabStopDistance(8 * (QFontInfo(font).fixedPitch()
                                            ? metrics.horizontalAdvance(QLatin1Char('x'))
                                            : metrics.averageCharWidth()));
    FReference->resize(width, Height);
    FControl->show();
    FReference->show();

    // The starting text is loaded, as a file is: no undo step, not modified.
    Load(text);
    QGuiApplication::clipboard()->clear();
    DragRunnerCalled = false;
    // QPlainTextEdit's timers are its own and those of its text control (the triple-click window,
    // the caret's blink) and its viewport's.
    FClock.Watch(FReference.get());
    for (QObject *child : FReference->findChildren<QObject *>())
        if (child->inherits("QWidgetTextControl"))
            FClock.Watch(child);
}

THarness::~THarness()
{
    QApplication::setDoubleClickInterval(FDoubleClickInterval);
}

QPlainTextEdit &THarness::Reference() const
{
    return *FReference;
}

bool THarness::ControlBeganDrag() const
{
    return DragRunnerCalled;
}

void THarness::Load(const QString &text)
{
    LoadControl(text);
    LoadReference(text);
}

void THarness::LoadControl(const QString &text)
{
    // As Open loads a file.
    QTemporaryFile file;
    if (file.open()) {
        file.write(text.toUtf8());
        file.close();
        FControl->LoadFromFile(file.fileName());
    }
}

void THarness::LoadReference(const QString &text)
{
    // QPlainTextEdit's new cursor is at the start with x = 0.
    FReference->setPlainText(text);
    FReference->LayOutAll();
    FReferenceEverModified = false;
}

QPoint THarness::ControlPoint(QPoint point) const
{
    return FControl->TextRect().topLeft() + point;
}

QPoint THarness::ReferencePoint(QPoint point) const
{
    const qreal top = FReference->TopRow().second;
    const qreal margin = FReference->document()->documentMargin();
    // Above or below the view what counts is how far the pointer is past its edge: there it keeps
    // the control's distance from the edge.
    const QRect view = FControl->contentsRect();
    const int y = ControlPoint(point).y();
    if (y < view.top() || y > view.bottom())
        return QPoint(qRound(margin + point.x()), y - view.top());
    // Never above QPlainTextEdit's top row, which an edit or a scroll can leave a fraction of a
    // pixel up: the pixel rounded down from its top lies in the row before.
    const QPoint aimed = QPointF(margin + point.x(), top + point.y()).toPoint();
    return point.y() >= 0 ? QPoint(aimed.x(), std::max(aimed.y(), int(std::ceil(top)))) : aimed;
}

int THarness::ReferenceTopRow() const
{
    return FReference->TopRow().first;
}

bool THarness::ReferenceShowsCaretLineWhole() const
{
    return FReference->ShowsWhole(FReference->textCursor().block());
}

bool THarness::ReferenceTopInComposedLine() const
{
    const QTextBlock block = FReference->textCursor().block();
    return !ReferencePreedit().isEmpty() && FReference->TopInLaterRowOf(block);
}

QString THarness::ReferencePreedit() const
{
    const QTextLayout *layout = FReference->textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}

bool THarness::ReferenceScrolledPastItsRange() const
{
    // The range as QPlainTextEdit works it out: the rows of the text less those that fit at its
    // end in the viewport (less its margin and a pixel).
    const QTextDocument *document = FReference->document();
    const qreal height = FReference->viewport()->height() - document->documentMargin() - 1;
    qreal y = 0;
    int fit = 0;
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        const QTextLayout *layout = block.layout();
        for (int k = layout ? layout->lineCount() - 1 : -1; k >= 0; --k) {
            y += layout->lineAt(k).height();
            if (y > height)
                return FReference->verticalScrollBar()->value() > document->lineCount() - fit;
            ++fit;
        }
    }
    return FReference->verticalScrollBar()->value() > 0;
}

bool THarness::ReferenceHeldByAShortRange() const
{
    // The range as QPlainTextEdit works it out when it does: from the end, whole lines while they
    // fit in the viewport less its margin and a pixel (the last with the margin below it), then
    // the rows of the line that does not fit that begin within that height.
    const QTextDocument *document = FReference->document();
    const QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal height = FReference->viewport()->height() - document->documentMargin() - 1;
    qreal y = 0;
    int fit = 0;
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        y += layout->blockBoundingRect(block).height();
        const QTextLayout *rows = block.layout();
        const int count = rows ? rows->lineCount() : 0;
        if (y > height) {
            int first = 0;
            while (first < count && rows->lineAt(first).naturalTextRect().top() < y - height)
                ++first;
            fit += count - first;
            break;
        }
        fit += count;
    }
    const QScrollBar *bar = FReference->verticalScrollBar();
    const int range = std::max(0, document->lineCount() - fit);
    return bar->maximum() < range && bar->value() == bar->maximum();
}

int THarness::ReferencePositionAt(QPoint point) const
{
    return FReference->PositionAt(ReferencePoint(point));
}

bool THarness::ReferenceMisplacesRowsAbove(QPoint point) const
{
    return FReference->HitAt(point) != FReference->HitAt(point, false);
}

int THarness::ReferenceBlockAt(QPoint point) const
{
    return FReference->HitAt(ReferencePoint(point)).first.blockNumber();
}

int THarness::ReferencePositionWithoutComposition(QPoint point) const
{
    return FReference->PositionWithoutComposition(ReferencePoint(point));
}

std::vector<int> THarness::ReferenceRowStarts(int position) const
{
    std::vector<int> starts;
    const QTextBlock block = FReference->document()->findBlock(position);
    const QTextLayout *layout = block.layout();
    for (int k = 0; layout && k < layout->lineCount(); ++k)
        starts.push_back(block.position() + InText(*layout, layout->lineAt(k).textStart()));
    if (starts.empty())
        starts.push_back(block.position());
    return starts;
}

void THarness::Apply(const TOp &op, const TOp *forReference)
{
    const bool toReference = forReference != nullptr;
    switch (op.Kind) {
    case TOp::TKind::Type:
        Type(op.Text, toReference);
        break;
    case TOp::TKind::Key:
        Key(op.Key, forReference);
        break;
    case TOp::TKind::InputMethod:
        InputMethod(op, toReference);
        break;
    case TOp::TKind::Wheel:
        Wheel(op, toReference);
        break;
    case TOp::TKind::Click:
    case TOp::TKind::Drag:
        Mouse(op, forReference);
        break;
    case TOp::TKind::Load:
        Load(op, toReference);
        break;
    }
    // What the widgets left for the event loop (QPlainTextEdit sets its scroll range that way)
    // is done before the user's next action; the timers they started run on the harness's clock,
    // which the pause moves on.
    QCoreApplication::sendPostedEvents();
    FClock.Look();
    FClock.Advance(Pause);
    QCoreApplication::sendPostedEvents();
    FReference->LayOutAll();
    FReferenceEverModified = FReferenceEverModified || FReference->document()->isModified();
    FHistory.push_back(op);
}

void THarness::Type(const QString &text, bool toReference)
{
    for (const char32_t c : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        const QKeyCombination key = KeyOfCharacter(c);
        if (toReference)
            SendKey(FReference.get(), key, typed);
        SendKey(FControl.get(), key, typed);
    }
}

void THarness::Key(QKeyCombination control, const TOp *reference)
{
    if (reference)
        SendKey(FReference.get(), reference->Key, KeyText(reference->Key));
    SendKey(FControl.get(), control, KeyText(control));
}

void THarness::InputMethod(const TOp &op, bool toReference)
{
    if (toReference)
        SendInputMethod(FReference.get(), op);
    SendInputMethod(FControl.get(), op);
}

TOp THarness::AsInputMethodSends(const TOp &given) const
{
    // An input method speaks of the line it composes in: the replacement range relative to the
    // caret (once the selection is gone) and the selection from the line's start after the
    // commit, within the line and on character boundaries. (QPlainTextEdit only warns about
    // positions outside the text and applies what is left.)
    TOp op = given;
    if (!op.Replaces && !op.Selects)
        return op;
    const QTextCursor cursor = FReference->textCursor();
    const QTextDocument *document = FReference->document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    const QString line = first.text().left(cursor.selectionStart() - first.position()) +
                         last.text().mid(cursor.selectionEnd() - last.position());
    const int caret = cursor.selectionStart() - first.position();
    QString after = line.left(caret) + op.Text + line.mid(caret);
    if (op.Replaces) {
        const int from = OnCharacter(line, caret + op.ReplaceFrom);
        const int to = OnCharacter(line, from + std::max(0, op.ReplaceLength));
        op.ReplaceFrom = from - caret;
        op.ReplaceLength = to - from;
        after = line.left(from) + op.Text + line.mid(to);
    }
    const QTextLayout *layout = cursor.block().layout();
    const bool takesInput = !op.Text.isEmpty() || op.ReplaceLength > 0 ||
                            (layout && op.Preedit != layout->preeditAreaText());
    if (!takesInput)
        after = cursor.block().text(); // the selection stays; the caret's line
    if (op.Selects) {
        const int start = OnCharacter(after, op.SelectionStart);
        op.SelectionStart = start;
        op.SelectionLength = OnCharacter(after, start + op.SelectionLength) - start;
    }
    return op;
}

void THarness::Wheel(const TOp &op, bool toReference)
{
    if (toReference)
        SendWheel(FReference->viewport(), FReference->viewport()->rect().center(), op);
    SendWheel(FControl.get(), FControl->rect().center(), op);
}

void THarness::Mouse(const TOp &op, const TOp *reference)
{
    // Both points are taken before either view moves.
    QWidget *viewport = FReference->viewport();
    const QPoint at = ReferencePoint(op.At);
    const QPoint to = ReferencePoint(op.To);
    // How much lower than the control's QPlainTextEdit draws its rows (see FollowDrawnRows).
    const auto rowsLower = [this] {
        const auto [top, y] = FReference->TopRow();
        return qRound(y - (top == 0 ? FReference->document()->documentMargin() : 0));
    };
    const int lowerBefore = rowsLower();
    TShift followRows;
    if (reference && reference->FollowDrawnRows)
        followRows = [rowsLower, lowerBefore] { return QPoint(0, rowsLower() - lowerBefore); };
    if (op.Kind == TOp::TKind::Click) {
        // A double click opens the window for a third click: the clicks of one operation fall
        // within it, and the pause after the operation closes it.
        if (reference)
            SendClicks(viewport, at, op.Clicks, op.Modifiers, followRows);
        SendClicks(FControl.get(), ControlPoint(op.At), op.Clicks, op.Modifiers);
    } else {
        // What QPlainTextEdit meets at each point of the drag it looks for, as each move comes
        // and as its timer scrolls on to where the pointer is: a row above its view in the wrong
        // place, or, past an edge (where a point is not aimed at its rows as drawn, since how
        // far it is past the edge counts), another row than the control's rows would give.
        FReferenceMisplacedRowsAbove = FReferenceAimedAtRowsDrawnLower = false;
        const auto watch = [this, viewport, rowsLower](QPoint point) {
            FReferenceMisplacedRowsAbove =
                FReferenceMisplacedRowsAbove || ReferenceMisplacesRowsAbove(point);
            // (Past an edge the pointer keeps the control's distance from it: QPlainTextEdit's
            // rows are as much lower there as they are drawn lower.)
            const QPoint lower(0, rowsLower());
            FReferenceAimedAtRowsDrawnLower =
                FReferenceAimedAtRowsDrawnLower ||
                (!viewport->rect().contains(point) && !lower.isNull() &&
                 FReference->PositionAt(point) != FReference->PositionAt(point + lower));
        };
        QPoint end = to;
        if (reference)
            end = SendDragMoves(viewport, at, to, followRows, watch);
        SendDragMoves(FControl.get(), ControlPoint(op.At), ControlPoint(op.To));
        if (op.Hold > 0) {
            // QPlainTextEdit scrolls on to where the pointer is when its timer falls due; the
            // control to where the last move was.
            QCursor::setPos(viewport->mapToGlobal(end));
            FClock.Look();
            if (reference)
                FClock.BeforeFire = [this, watch, end](QObject *object) {
                    if (object == FReference.get())
                        watch(end);
                };
            FClock.Advance(op.Hold);
            FClock.BeforeFire = nullptr;
        }
        if (reference)
            SendDragRelease(viewport, end);
        SendDragRelease(FControl.get(), ControlPoint(op.To));
    }
}

void THarness::Load(const TOp &op, bool toReference)
{
    const QString text = op.SameText ? QString::fromUtf8(FControl->Text()) : op.Text;
    LoadControl(text);
    if (toReference)
        LoadReference(text);
}

qint64 THarness::ControlTopRow() const
{
    return FControl->TopPosition();
}

TState THarness::ControlState() const
{
    const QByteArray text = FControl->Text();
    TState state;
    state.Text = QString::fromUtf8(text);
    state.Caret = UnitsOf(text, FControl->CaretPosition());
    state.Anchor = UnitsOf(text, FControl->AnchorPosition());
    state.Modified = FControl->Modified();
    state.CanUndo = FControl->CanUndo();
    state.TopRow = UnitsOf(text, ControlTopRow());
    return state;
}

TState THarness::ReferenceState() const
{
    TState state;
    state.Text = FReference->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    const QTextCursor cursor = FReference->textCursor();
    state.Caret = cursor.position();
    state.Anchor = cursor.anchor();
    state.Modified = FReference->document()->isModified();
    state.CanUndo = FReference->document()->isUndoAvailable();
    state.TopRow = FReference->TopRow().first;
    return state;
}

QString TState::ShowPlaces() const
{
    return QStringLiteral("caret %1, anchor %2, %3, %4, top row at %5")
        .arg(Caret)
        .arg(Anchor)
        .arg(Modified ? QStringLiteral("modified") : QStringLiteral("not modified"))
        .arg(CanUndo ? QStringLiteral("undo possible") : QStringLiteral("no undo"))
        .arg(TopRow);
}

} // namespace EditOracle

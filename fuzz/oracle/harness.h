#pragma once

#include "fuzz/oracle/clock.h"
#include "fuzz/oracle/script.h"

#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class QPlainTextEdit;
class TEditControl;

// The pair of widgets under test: a TEditControl and a QPlainTextEdit, set up alike (font, size,
// frame, wrapping at the widget's width between words or anywhere, tab stops every eight
// character widths, no scroll bars), given the same user input one operation at a time, on one
// clock that the harness alone moves on: between two operations it goes on by a pause longer than
// the double-click interval, so that a seeded run repeats exactly.
//
// Positions: the control counts bytes of UTF-8 text whose lines end in one LF; QPlainTextEdit
// counts UTF-16 units with one unit between blocks. Both are compared in UTF-16 units of the
// text as the control holds it, each LF one unit: for valid UTF-8 the two counts then name the
// same places (a control position inside a UTF-8 sequence is a difference of its own).
namespace EditOracle {

// What is compared after each operation.
struct TState
{
    QString Text;
    int Caret = 0;
    int Anchor = 0;
    bool Modified = false;
    bool CanUndo = false;
    int TopRow = 0; // the first position of the row at the top of the view
    bool operator==(const TState &) const = default;
    // All but the text, for a report.
    QString ShowPlaces() const;
};

class THarness
{
public:
    // The double-click interval in every run, and the pause between two operations.
    static constexpr int DoubleClickInterval = 400;
    static constexpr int Pause = 1000;

    THarness(const QString &text, int width);
    ~THarness();
    THarness(const THarness &) = delete;
    THarness &operator=(const THarness &) = delete;

    // Gives the control op and the reference forReference (nothing when null), then lets the
    // pause go by.
    void Apply(const TOp &op, const TOp *forReference);
    // Gives both widgets a whole new text, as opening a file does.
    void Load(const QString &text);
    TState ControlState() const;
    TState ReferenceState() const;
    // Whether QPlainTextEdit's modified flag has been set since the last load.
    bool ReferenceEverModified() const { return FReferenceEverModified; }
    // Whether the control began to drag its selection away (which the check does not follow).
    bool ControlBeganDrag() const;

    TEditControl &Control() const { return *FControl; }
    QPlainTextEdit &Reference() const;
    // The operations applied so far.
    const std::vector<TOp> &History() const { return FHistory; }
    // The text QPlainTextEdit is composing at its caret (empty when none).
    QString ReferencePreedit() const;
    // The input method event as an input method sends it: ranges within the line composed in.
    TOp AsInputMethodSends(const TOp &op) const;
    // A point of the notation (see notation.h) in the reference's viewport, and the position the
    // reference would put the caret at for it.
    QPoint ReferencePoint(QPoint point) const;
    int ReferencePositionAt(QPoint point) const;
    // The position the reference finds for a press once it has ended the composition.
    int ReferencePositionWithoutComposition(QPoint point) const;
    // Whether QPlainTextEdit's view is scrolled further than its text needs (its range can be
    // left longer after text is removed).
    bool ReferenceScrolledPastItsRange() const;
    // The first position of the reference's row at the top of the view.
    int ReferenceTopRow() const;
    // Whether the reference's view shows the whole of the caret's line.
    bool ReferenceShowsCaretLineWhole() const;
    // The reference's rows of the block of position: the first position of each.
    std::vector<int> ReferenceRowStarts(int position) const;
    THarnessClock &Clock() { return FClock; }

private:
    class TReference;
    void Type(const QString &text, bool toReference);
    void Key(QKeyCombination control, const TOp *reference);
    void InputMethod(const TOp &op, bool toReference);
    void Wheel(const TOp &op, bool toReference);
    void Mouse(const TOp &op, const TOp *reference);
    void Load(const TOp &op, bool toReference);
    void LoadControl(const QString &text);
    void LoadReference(const QString &text);
    QPoint ControlPoint(QPoint point) const;
    qint64 ControlTopRow() const;

    // First, so that it outlives the control's timers.
    THarnessClock FClock;
    std::unique_ptr<TEditControl> FControl;
    std::unique_ptr<TReference> FReference;
    std::vector<TOp> FHistory;
    bool FReferenceEverModified = false;
    int FDoubleClickInterval;
};

} // namespace EditOracle

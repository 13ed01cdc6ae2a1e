#pragma once

#include <QKeyCombination>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QPlainTextEdit;
class TEditControl;

// The differential check of the edit control: a TEditControl and a QPlainTextEdit, set up alike
// (font, size, frame, wrapping at the widget's width between words or anywhere, tab stops every
// eight character widths, no scroll bars), are given the same user input, one operation at a
// time, and after each one must agree on the text, the caret, the anchor of the selection, the
// modified flag, whether undo is possible and the row at the top of the view.
//
// Positions: the control counts bytes of UTF-8 text whose lines end in one LF; QPlainTextEdit
// counts UTF-16 units with one unit between blocks. Both are compared in UTF-16 units of the
// text as the control holds it, each LF one unit: for valid UTF-8 the two counts then name the
// same places (a control position inside a UTF-8 sequence is a difference of its own).
//
// Operations are written in a compact notation, one token each, separated by blanks:
//   type:TEXT             types the characters one key each (the key of the character, its text)
//   key:KEYS              one key with modifiers, as QKeySequence's portable text writes it
//                         ("key:Left", "key:Shift+Home", "key:Ctrl+Shift+Z", "key:Return")
//   ime:FIELDS            an input method event; comma-separated fields, any of
//                         commit=TEXT  preedit=TEXT  replace=START:LENGTH (relative to the caret)
//                         sel=START:LENGTH (a Selection attribute, from the start of the line)
//                         cursor=N (a Cursor attribute in the preedit text)
//   wheel:ANGLE[,px=PIXELS][,mod=MODIFIERS]   a vertical wheel event (angle delta in eighths of a
//                         degree; a pixel delta makes it a touchpad's)
//   click:X,Y[,MODIFIERS] dclick:X,Y  tclick:X,Y   a click, double click, triple click
//   drag:X1,Y1,X2,Y2      press, move, release with the left button
// X and Y are pixels from the left edge of the text and from the top of the row at the top of the
// view. In TEXT a backslash escapes: "\s" a blank, "\n" a line feed, "\t" a tab, "\," "\=" "\\"
// themselves, "\u{HEX}" any character; other characters stand for themselves.
namespace EditOracle {

struct TOp
{
    enum class TKind
    {
        Type,
        Key,
        InputMethod,
        Wheel,
        Click,
        Drag
    };
    TKind Kind = TKind::Type;
    QString Text; // Type: the characters; InputMethod: the commit string
    QKeyCombination Key;
    // Input method
    QString Preedit;
    bool Replaces = false;
    int ReplaceFrom = 0;
    int ReplaceLength = 0;
    bool Selects = false;
    int SelectionStart = 0;
    int SelectionLength = 0;
    int PreeditCursor = -1; // no Cursor attribute when < 0
    // Wheel
    int Angle = 0;
    int Pixels = 0;
    // Wheel and clicks
    Qt::KeyboardModifiers Modifiers;
    // Clicks (1, 2 or 3 of them) and drags
    QPoint At;
    QPoint To;
    int Clicks = 1;
};

// A starting text (lines ended by "\n"), the widgets' width, and the operations.
struct TScript
{
    QString Text;
    int Width = 300;
    std::vector<TOp> Ops;
};

// The widgets' height in every run.
inline constexpr int Height = 150;
// At most this many operations are taken from a fuzzer's input.
inline constexpr int MaxOps = 64;

// A script from a fuzzer's bytes: the first byte picks a starting text, the second a width, then
// each operation is an op-code byte followed by its operand bytes (see editoracle.cpp). Every
// input gives a script.
TScript Decode(const std::uint8_t *data, std::size_t size);

QString Format(const TOp &op);
QString Format(const std::vector<TOp> &ops);
// Reads the notation; false with a message on a token it does not know.
bool Parse(const QString &notation, std::vector<TOp> &ops, QString *error);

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

enum class TKnown
{
    // Operations that meet a known difference still being fixed are left out (the fuzz run).
    Avoid,
    // Every operation is applied (to reproduce and to see which known differences remain).
    Apply
};

struct TOutcome
{
    bool Agreed = true;
    // The operations applied up to and including the one after which the widgets disagreed
    // (operations left out as deliberate or known differences are not among them).
    std::vector<TOp> Applied;
    // Both states and what differs, when they disagree.
    QString Report;
    // Names of the known differences whose operations were left out, or that ended the run.
    QStringList Avoided;
    // Why the run ended before its last operation while the widgets agreed, if it did.
    QString Stopped;
};

// Runs the script on a fresh pair of widgets; needs a QApplication (on any platform; the fuzz
// target uses offscreen).
TOutcome Run(const TScript &script, TKnown known);

// ---- Deliberate differences and known differences ----------------------------------------------

class THarness;

// A deliberate difference: the control is meant to behave otherwise, for the reason given. Each
// row says how the check takes it into account.
struct TException
{
    const char *Name;
    const char *Reason;
    const char *Handling;
};
const std::vector<TException> &Exceptions();

// A difference known and being fixed in the control: while the row is here the fuzz run leaves
// out the operations that meet it (Meets), or, where that cannot be told beforehand, ends the run
// where the states differ as the row explains (Explains), so that it can look for others. A row
// is deleted when its fix lands, which turns its case in tst_editcontrol's agreesWithPlainTextEdit
// into a test that must pass.
struct TKnownDifference
{
    const char *Id;
    const char *What;
    // The finding of the report that listed the control's differences ("#3"), or "new" for one
    // this check found.
    const char *Reported;
    // Whether the operation about to be applied meets the difference (may be null).
    bool (*Meets)(const THarness &harness, const TOp &op);
    // Whether the states after an operation differ only as the row says (may be null).
    bool (*Explains)(const THarness &harness, const TState &control, const TState &reference);
};
const std::vector<TKnownDifference> &KnownDifferences();
bool IsKnown(const QString &id);

// The pair of widgets under test, for the checks of the known differences.
class THarness
{
public:
    THarness(const QString &text, int width);
    ~THarness();
    THarness(const THarness &) = delete;
    THarness &operator=(const THarness &) = delete;

    void Apply(const TOp &op);
    // Gives both widgets a whole new text, as opening a file does.
    void Load(const QString &text);
    TState ControlState() const;
    TState ReferenceState() const;

    TEditControl &Control() const { return *FControl; }
    QPlainTextEdit &Reference() const;
    // The operations applied so far.
    const std::vector<TOp> &History() const { return FHistory; }
    // The input method event as an input method sends it: ranges within the line composed in.
    TOp AsInputMethodSends(const TOp &op) const;
    // A point of the notation (see the header) in the reference's viewport, and the position the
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
    // The reference's rows of the block of position: the first position of each.
    std::vector<int> ReferenceRowStarts(int position) const;

private:
    class TReference;
    void Type(const QString &text);
    void Key(QKeyCombination key);
    void InputMethod(const TOp &op);
    void Wheel(const TOp &op);
    void Mouse(const TOp &op);
    QPoint ControlPoint(QPoint point) const;
    qint64 ControlTopRow() const;

    std::unique_ptr<TEditControl> FControl;
    std::unique_ptr<TReference> FReference;
    std::vector<TOp> FHistory;
};

} // namespace EditOracle

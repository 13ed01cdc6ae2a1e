#pragma once

#include <QKeyCombination>
#include <QPoint>
#include <QString>

#include <vector>

// What the check of the edit control against QPlainTextEdit gives both widgets: a starting text,
// a width, and the user's operations, one at a time (see notation.h for how they are written).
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
        Drag,
        Load
    };
    TKind Kind = TKind::Type;
    // Type: the characters; InputMethod: the commit string; Load: the text loaded
    QString Text;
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
    // Drags: milliseconds the button is held at To before it comes up
    int Hold = 0;
    // Clicks and drags, as QPlainTextEdit is given them: what follows the press (a drag's moves,
    // the further clicks) is aimed at its rows as drawn once the press has moved the view
    bool FollowDrawnRows = false;
    // Load: a file whose text is the text the widgets hold now; else Text, which is the starting
    // text of that name when TextName is set
    bool SameText = false;
    QString TextName;
};

// A starting text (lines ended by "\n"; TextName names it when it is one of the decoder's), the
// widgets' width, and the operations.
struct TScript
{
    QString Text;
    QString TextName;
    int Width = 300;
    std::vector<TOp> Ops;
};

// The widgets' height in every run.
inline constexpr int Height = 150;
// At most this many operations are taken from a fuzzer's input.
inline constexpr int MaxOps = 64;

} // namespace EditOracle

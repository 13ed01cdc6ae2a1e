#include "fuzz/oracle/decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace EditOracle {

namespace {

QString LinesOf(const QString &pattern, int count)
{
    QString text;
    for (int k = 1; k <= count; ++k)
        text += pattern.arg(k) + (k < count ? QStringLiteral("\n") : QString());
    return text;
}

} // namespace

const std::vector<TStartingText> &StartingTexts()
{
    // The order is the decoder's: a new text goes at the end, so that stored inputs keep theirs.
    static const std::vector<TStartingText> texts = {
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("hello"), QStringLiteral("hello world")},
        {QStringLiteral("pascal"),
         QStringLiteral("procedure TForm1.Button1Click(Sender: TObject);\nbegin\n"
                        "  ShowMessage('Hello, world');\nend;\n")},
        {QStringLiteral("paragraph"),
         QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs far "
                        "away into the forest where nobody can find it again. ")
                 .repeated(4) +
             QStringLiteral("\nshort\n\nlast line")},
        {QStringLiteral("lines"), LinesOf(QStringLiteral("line %1"), 40)},
        {QStringLiteral("scripts"),
         QString::fromUtf8("caf\u00E9 \u00FC\u00DF \u03A9\u03BC\u03AD\u03B3\u03B1 "
                           "\u041F\u0440\u0438\u0432\u0435\u0442 "
                           "\u6F22\u5B57 \u304B\u306A \uD55C\uAD6D\uC5B4 "
                           "\U0001F600 \U0001D465 \U00020000 a\u0301 e\u0308\n"
                           "\u0915\u093F \u0E01\u0E35 end")},
        {QStringLiteral("right-to-left"),
         QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "
                           "(42) end\n\u0645\u0631\u062D\u0628\u0627 "
                           "\u0628\u0627\u0644\u0639\u0627\u0644\u0645\nabc "
                           "\u05D0\u05D1\u05D2 def")},
        {QStringLiteral("tabs"), QStringLiteral("\tindented\n\t\tx\ty\nend\t\n  two  blanks  ")},
        {QStringLiteral("code"), QStringLiteral("baz(qux, 42); // ok\nfoo->bar[3] = a+b*c;\n"
                                                "if (x != y) { return \"s\"; }")},
        {QStringLiteral("long-rows"), QString(150, u'x') + QStringLiteral("\n\n\n") +
                                          QString(90, u'=') + QStringLiteral(" end")},
        {QStringLiteral("wrapping"),
         LinesOf(QStringLiteral("%1 some words on a line that may wrap at narrow widths"), 24)},
        {QStringLiteral("emoji"),
         QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 family, "
                           "flag \U0001F1E9\U0001F1EA, \u2764\uFE0F ok\n"
                           "\u00A0nbsp\u3000wide\u2002en")},
    };
    return texts;
}

const QString *StartingText(const QString &name)
{
    for (const TStartingText &text : StartingTexts())
        if (text.Name == name)
            return &text.Text;
    return nullptr;
}

namespace {

constexpr std::array<int, 4> Widths = {160, 250, 333, 480};

// Characters typed and composed: every plane, combining marks, joiners, right-to-left and
// complex scripts, and characters the control shows as placeholders (which the check leaves
// out, see the exceptions).
const std::vector<char32_t> &Characters()
{
    static const std::vector<char32_t> characters = [] {
        std::vector<char32_t> made;
        for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz      ABXYZ0123456789"
                                       ".,;:()[]{}<>/\\-_=+*&'\"!?#"))
            made.push_back(char32_t(c));
        for (char32_t c :
             {U'\u00E9', U'\u00FC', U'\u00DF', U'\u0141', U'\u03A9', U'\u03BB', U'\u0436',
              U'\u042F', U'\u0531', U'\u05E9', U'\u05DC', U'\u05D5', U'\u05DD', U'\u0645',
              U'\u0631', U'\u062D', U'\u0627', U'\u0915', U'\u093F', U'\u0E01', U'\u0E35',
              U'\u6F22', U'\u5B57', U'\u304B', U'\uD55C', U'\u0301', U'\u0308', U'\u00A0',
              U'\u3000', U'\u2002', U'\uE000', U'\u200C', U'\u200D', U'\uFE0F', U'\U0001F600',
              U'\U0001F44D', U'\U0001F3FD', U'\U0001F1E9', U'\U0001F1EA', U'\U0001D465',
              U'\U00020000', U'\U0001F468',
              // shown, or to be shown, as placeholders
              U'\u200E', U'\u200B', U'\u00AD', U'\u202E', U'\u2028', U'\u0007', U'\uFEFF',
              U'\uFFFE', U'\U00100000'})
            made.push_back(c);
        return made;
    }();
    return characters;
}

class TReader
{
public:
    TReader(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FAt >= FSize; }
    unsigned Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    int Signed(int range) { return int(Byte() % unsigned(2 * range + 1)) - range; }
    QString Characters(int most)
    {
        const std::vector<char32_t> &pool = EditOracle::Characters();
        const int count = 1 + int(Byte() % unsigned(most));
        QString text;
        for (int k = 0; k < count && !AtEnd(); ++k) {
            const char32_t c = pool[Byte() % pool.size()];
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// Keys of the key operations (op-codes 1 and 2), with Shift and Ctrl from the op-code's bits.
constexpr std::array<Qt::Key, 16> MovementKeys = {
    Qt::Key_Left,      Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,
    Qt::Key_Home,      Qt::Key_End,    Qt::Key_PageUp, Qt::Key_PageDown,
    Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter,
    Qt::Key_Left,      Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down};

// The edit commands and other keys (op-code 7).
const std::vector<QKeyCombination> &CommandKeys()
{
    static const std::vector<QKeyCombination> keys = {
        Qt::ControlModifier | Qt::Key_Z,
        Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z,
        Qt::ControlModifier | Qt::Key_Y,
        Qt::ControlModifier | Qt::Key_X,
        Qt::ControlModifier | Qt::Key_C,
        Qt::ControlModifier | Qt::Key_V,
        Qt::ControlModifier | Qt::Key_A,
        Qt::ShiftModifier | Qt::Key_Delete,
        Qt::ControlModifier | Qt::Key_Insert,
        Qt::ShiftModifier | Qt::Key_Insert,
        Qt::ControlModifier | Qt::Key_Backspace,
        Qt::ControlModifier | Qt::Key_Delete,
        Qt::ShiftModifier | Qt::Key_Return,
        QKeyCombination(Qt::Key_Tab),
        Qt::ShiftModifier | Qt::Key_Backtab,
        QKeyCombination(Qt::Key_Insert),
        QKeyCombination(Qt::Key_Escape),
        Qt::ControlModifier | Qt::Key_Z,
        Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z,
        Qt::ControlModifier | Qt::Key_V,
    };
    return keys;
}

Qt::KeyboardModifiers ModifiersOf(unsigned bits)
{
    Qt::KeyboardModifiers modifiers;
    if (bits & 1)
        modifiers |= Qt::ShiftModifier;
    if (bits & 2)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

QPoint PointOf(TReader &input, int width)
{
    // From a little left of the text to a little right of it, from the top row to the bottom.
    const int x = int(input.Byte() * unsigned(width + 8) / 256) - 8;
    const int y = int(input.Byte() * unsigned(Height - 12) / 256);
    return {x, y};
}

} // namespace

// Op-codes (the byte's value modulo 8; higher bits are operands where said):
//   0 type: count-1 (mod 8), then a character byte each (an index into Characters())
//   1, 2 key: bits 3 and 4 of the op-code are Shift and Ctrl, then a byte picking a MovementKeys
//   3 input method: a flags byte (1 commit, 2 preedit, 4 replacement, 8 selection attribute,
//     16 cursor attribute), then for each flag set in that order: characters (count-1 mod 4,
//     then character bytes), characters, replacement start (-4..4) and length (0..7), selection
//     start (0..40) and length (-3..3), cursor (0..7)
//   4 wheel: a byte of size (angle: 120 * (1..3) or 1..119, with bit 7 the sign), a byte of
//     pixels (0 none, else -64..63), a byte of modifiers (bits 0 and 1: Shift, Ctrl; usually 0)
//   5 click: x, y, then a byte: count (1..3 from bits 0-1, 0 counts as 1), bit 2 Shift
//   6 with bits 3 to 5 all set (0x3E, 0x7E, 0xBE, 0xFE), a drag held: x1, y1, x2, y2 (from 40
//     pixels above the view to 40 below it), then the time held (8 to 1024 ms)
//   6 otherwise, drag: x1, y1, x2, y2
//   7 with bits 3 to 5 all set (0x3F, 0x7F, 0xBF, 0xFF), load: a byte, even for a file of the
//     text the widgets hold, odd for a starting text (the byte halved picks it)
//   7 otherwise, command key: a byte picking CommandKeys()
TScript Decode(const std::uint8_t *data, std::size_t size)
{
    TReader input(data, size);
    TScript script;
    const TStartingText &start = StartingTexts()[input.Byte() % StartingTexts().size()];
    script.Text = start.Text;
    script.TextName = start.Name;
    script.Width = Widths[input.Byte() % Widths.size()];
    while (!input.AtEnd() && int(script.Ops.size()) < MaxOps) {
        const unsigned code = input.Byte();
        TOp op;
        switch (code % 8) {
        case 0:
            op.Kind = TOp::TKind::Type;
            op.Text = input.Characters(8);
            break;
        case 1:
        case 2:
            op.Kind = TOp::TKind::Key;
            op.Key = QKeyCombination(ModifiersOf(code >> 3),
                                     MovementKeys[input.Byte() % MovementKeys.size()]);
            break;
        case 3: {
            op.Kind = TOp::TKind::InputMethod;
            const unsigned flags = input.Byte();
            if (flags & 1)
                op.Text = input.Characters(4);
            if (flags & 2)
                op.Preedit = input.Characters(4);
            if (flags & 4) {
                op.Replaces = true;
                op.ReplaceFrom = input.Signed(4);
                op.ReplaceLength = int(input.Byte() % 8);
            }
            if (flags & 8) {
                op.Selects = true;
                op.SelectionStart = int(input.Byte() % 41);
                op.SelectionLength = input.Signed(3);
            }
            if (flags & 16)
                op.PreeditCursor = int(input.Byte() % 8);
            break;
        }
        case 4: {
            op.Kind = TOp::TKind::Wheel;
            const unsigned sizeByte = input.Byte();
            const int magnitude =
                (sizeByte & 64) ? 120 * int(1 + (sizeByte & 63) % 3) : int(1 + (sizeByte & 63) * 2);
            op.Angle = (sizeByte & 128) ? -magnitude : magnitude;
            const unsigned pixels = input.Byte();
            op.Pixels = pixels == 0 ? 0 : int(pixels % 128) - 64;
            const unsigned modifiers = input.Byte();
            op.Modifiers = modifiers >= 240 ? ModifiersOf(modifiers) : Qt::KeyboardModifiers();
            break;
        }
        case 5: {
            op.Kind = TOp::TKind::Click;
            op.At = PointOf(input, script.Width);
            const unsigned how = input.Byte();
            op.Clicks = std::max(1, int(how & 3));
            op.Modifiers = (how & 4) && op.Clicks == 1 ? Qt::ShiftModifier : Qt::NoModifier;
            break;
        }
        case 6:
            op.Kind = TOp::TKind::Drag;
            op.At = PointOf(input, script.Width);
            if ((code & 0x38) == 0x38) {
                // Held, to anywhere from above the view to below it.
                op.To = QPoint(int(input.Byte() * unsigned(script.Width + 8) / 256) - 8,
                               int(input.Byte() * unsigned(Height + 80) / 256) - 40);
                op.Hold = 8 * int(1 + input.Byte() % 128);
            } else {
                op.To = PointOf(input, script.Width);
            }
            break;
        default:
            if ((code & 0x38) == 0x38) {
                op.Kind = TOp::TKind::Load;
                const unsigned which = input.Byte();
                if (which % 2 == 0) {
                    op.SameText = true;
                } else {
                    const TStartingText &text =
                        StartingTexts()[(which / 2) % StartingTexts().size()];
                    op.Text = text.Text;
                    op.TextName = text.Name;
                }
            } else {
                op.Kind = TOp::TKind::Key;
                op.Key = CommandKeys()[input.Byte() % CommandKeys().size()];
            }
            break;
        }
        script.Ops.push_back(op);
    }
    return script;
}

} // namespace EditOracle

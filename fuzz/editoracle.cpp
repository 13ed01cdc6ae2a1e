#include "fuzz/editoracle.h"

#include "core/displaytext.h"
#include "editor/editcontrol.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace EditOracle {

namespace {

// ---- Starting texts and characters ------------------------------------------------------------

// The texts a fuzzer's input starts from: lines well below the long-line limit, no character that
// the control shows as a placeholder.
QString LinesOf(const QString &pattern, int count)
{
    QString text;
    for (int k = 1; k <= count; ++k)
        text += pattern.arg(k) + (k < count ? QStringLiteral("\n") : QString());
    return text;
}

const std::vector<QString> &StartingTexts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> made;
        made.push_back(QString());
        made.push_back(QStringLiteral("hello world"));
        made.push_back(QStringLiteral("procedure TForm1.Button1Click(Sender: TObject);\nbegin\n"
                                      "  ShowMessage('Hello, world');\nend;\n"));
        made.push_back(
            QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs far "
                           "away into the forest where nobody can find it again. ")
                .repeated(4) +
            QStringLiteral("\nshort\n\nlast line"));
        made.push_back(LinesOf(QStringLiteral("line %1"), 40));
        made.push_back(QString::fromUtf8("caf\u00E9 \u00FC\u00DF \u03A9\u03BC\u03AD\u03B3\u03B1 "
                                         "\u041F\u0440\u0438\u0432\u0435\u0442 "
                                         "\u6F22\u5B57 \u304B\u306A \uD55C\uAD6D\uC5B4 "
                                         "\U0001F600 \U0001D465 \U00020000 a\u0301 e\u0308\n"
                                         "\u0915\u093F \u0E01\u0E35 end"));
        made.push_back(QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD "
                                         "(42) end\n\u0645\u0631\u062D\u0628\u0627 "
                                         "\u0628\u0627\u0644\u0639\u0627\u0644\u0645\nabc "
                                         "\u05D0\u05D1\u05D2 def"));
        made.push_back(QStringLiteral("\tindented\n\t\tx\ty\nend\t\n  two  blanks  "));
        made.push_back(QStringLiteral("baz(qux, 42); // ok\nfoo->bar[3] = a+b*c;\n"
                                      "if (x != y) { return \"s\"; }"));
        made.push_back(QString(150, u'x') + QStringLiteral("\n\n\n") + QString(90, u'=') +
                       QStringLiteral(" end"));
        made.push_back(
            LinesOf(QStringLiteral("%1 some words on a line that may wrap at narrow widths"), 24));
        made.push_back(QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467 family, "
                                         "flag \U0001F1E9\U0001F1EA, \u2764\uFE0F ok\n"
                                         "\u00A0nbsp\u3000wide\u2002en"));
        return made;
    }();
    return texts;
}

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

// ---- Decoding a fuzzer's input ----------------------------------------------------------------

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
//   6 drag: x1, y1, x2, y2
//   7 command key: a byte picking CommandKeys()
TScript Decode(const std::uint8_t *data, std::size_t size)
{
    TReader input(data, size);
    TScript script;
    script.Text = StartingTexts()[input.Byte() % StartingTexts().size()];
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
            op.To = PointOf(input, script.Width);
            break;
        default:
            op.Kind = TOp::TKind::Key;
            op.Key = CommandKeys()[input.Byte() % CommandKeys().size()];
            break;
        }
        script.Ops.push_back(op);
    }
    return script;
}

// ---- The notation ----------------------------------------------------------------------------

namespace {

QString Escaped(const QString &text)
{
    QString written;
    for (const char32_t c : text.toUcs4()) {
        if (c == U' ')
            written += QStringLiteral("\\s");
        else if (c == U'\n')
            written += QStringLiteral("\\n");
        else if (c == U'\t')
            written += QStringLiteral("\\t");
        else if (c == U'\\' || c == U',' || c == U'=')
            written += QLatin1Char('\\') + QChar(c);
        else if (c > U' ' && c < 0x7F)
            written += QChar(c);
        else
            written += QStringLiteral("\\u{%1}").arg(QString::number(uint(c), 16).toUpper());
    }
    return written;
}

bool Unescape(QStringView written, QString &text)
{
    text.clear();
    for (qsizetype k = 0; k < written.size(); ++k) {
        if (written[k] != u'\\') {
            text += written[k];
            continue;
        }
        if (++k >= written.size())
            return false;
        const QChar escape = written[k];
        if (escape == u's') {
            text += u' ';
        } else if (escape == u'n') {
            text += u'\n';
        } else if (escape == u't') {
            text += u'\t';
        } else if (escape == u'u') {
            const qsizetype close = written.indexOf(u'}', k);
            if (k + 1 >= written.size() || written[k + 1] != u'{' || close < 0)
                return false;
            bool ok = false;
            const uint code = written.mid(k + 2, close - k - 2).toUInt(&ok, 16);
            if (!ok || code > 0x10FFFF)
                return false;
            const char32_t c = code;
            text += QString::fromUcs4(&c, 1);
            k = close;
        } else {
            text += escape;
        }
    }
    return true;
}

// Splits at the separator where it is not escaped.
QStringList SplitUnescaped(const QString &text, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] == u'\\' && k + 1 < text.size()) {
            part += text[k];
            part += text[++k];
        } else if (text[k] == separator) {
            parts << part;
            part.clear();
        } else {
            part += text[k];
        }
    }
    parts << part;
    return parts;
}

QString ModifierText(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Ctrl");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Shift");
    return names.join(u'+');
}

bool ParseModifiers(const QString &text, Qt::KeyboardModifiers &modifiers)
{
    modifiers = {};
    for (const QString &name : text.split(u'+', Qt::SkipEmptyParts)) {
        if (name == QLatin1String("Ctrl"))
            modifiers |= Qt::ControlModifier;
        else if (name == QLatin1String("Shift"))
            modifiers |= Qt::ShiftModifier;
        else
            return false;
    }
    return true;
}

bool ParseNumbers(const QString &text, QList<int> &numbers, QChar separator = u',')
{
    numbers.clear();
    for (const QString &part : text.split(separator)) {
        bool ok = false;
        numbers << part.toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

QString PointText(QPoint point)
{
    return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
}

} // namespace

QString Format(const TOp &op)
{
    switch (op.Kind) {
    case TOp::TKind::Type:
        return QStringLiteral("type:") + Escaped(op.Text);
    case TOp::TKind::Key:
        return QStringLiteral("key:") + QKeySequence(op.Key).toString(QKeySequence::PortableText);
    case TOp::TKind::InputMethod: {
        QStringList fields;
        if (!op.Text.isEmpty())
            fields << QStringLiteral("commit=") + Escaped(op.Text);
        if (!op.Preedit.isEmpty())
            fields << QStringLiteral("preedit=") + Escaped(op.Preedit);
        if (op.Replaces)
            fields << QStringLiteral("replace=%1:%2").arg(op.ReplaceFrom).arg(op.ReplaceLength);
        if (op.Selects)
            fields << QStringLiteral("sel=%1:%2").arg(op.SelectionStart).arg(op.SelectionLength);
        if (op.PreeditCursor >= 0)
            fields << QStringLiteral("cursor=%1").arg(op.PreeditCursor);
        return QStringLiteral("ime:") + fields.join(u',');
    }
    case TOp::TKind::Wheel: {
        QString text = QStringLiteral("wheel:%1").arg(op.Angle);
        if (op.Pixels != 0)
            text += QStringLiteral(",px=%1").arg(op.Pixels);
        if (op.Modifiers)
            text += QStringLiteral(",mod=") + ModifierText(op.Modifiers);
        return text;
    }
    case TOp::TKind::Click: {
        static const char *const names[] = {"click:", "click:", "dclick:", "tclick:"};
        QString text = QLatin1String(names[std::clamp(op.Clicks, 1, 3)]) + PointText(op.At);
        if (op.Modifiers)
            text += u',' + ModifierText(op.Modifiers);
        return text;
    }
    case TOp::TKind::Drag:
        return QStringLiteral("drag:") + PointText(op.At) + u',' + PointText(op.To);
    }
    return QString();
}

QString Format(const std::vector<TOp> &ops)
{
    QStringList tokens;
    for (const TOp &op : ops)
        tokens << Format(op);
    return tokens.join(u' ');
}

bool Parse(const QString &notation, std::vector<TOp> &ops, QString *error)
{
    ops.clear();
    for (const QString &token : notation.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = token.indexOf(u':');
        const QString kind = token.left(colon);
        const QString rest = colon < 0 ? QString() : token.mid(colon + 1);
        TOp op;
        bool ok = colon > 0;
        QList<int> numbers;
        if (kind == QLatin1String("type")) {
            op.Kind = TOp::TKind::Type;
            ok = ok && Unescape(rest, op.Text) && !op.Text.isEmpty();
        } else if (kind == QLatin1String("key")) {
            op.Kind = TOp::TKind::Key;
            const QKeySequence sequence =
                QKeySequence::fromString(rest, QKeySequence::PortableText);
            ok = ok && sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown;
            if (ok)
                op.Key = sequence[0];
        } else if (kind == QLatin1String("ime")) {
            op.Kind = TOp::TKind::InputMethod;
            for (const QString &field : SplitUnescaped(rest, u',')) {
                if (field.isEmpty())
                    continue;
                const QString name = field.section(u'=', 0, 0);
                const QString value = field.section(u'=', 1);
                if (name == QLatin1String("commit")) {
                    ok = ok && Unescape(value, op.Text);
                } else if (name == QLatin1String("preedit")) {
                    ok = ok && Unescape(value, op.Preedit);
                } else if (name == QLatin1String("replace")) {
                    op.Replaces = true;
                    ok = ok && ParseNumbers(value, numbers, u':') && numbers.size() == 2;
                    if (ok) {
                        op.ReplaceFrom = numbers[0];
                        op.ReplaceLength = numbers[1];
                    }
                } else if (name == QLatin1String("sel")) {
                    op.Selects = true;
                    ok = ok && ParseNumbers(value, numbers, u':') && numbers.size() == 2;
                    if (ok) {
                        op.SelectionStart = numbers[0];
                        op.SelectionLength = numbers[1];
                    }
                } else if (name == QLatin1String("cursor")) {
                    ok = ok && ParseNumbers(value, numbers) && numbers.size() == 1 &&
                         numbers[0] >= 0;
                    if (ok)
                        op.PreeditCursor = numbers[0];
                } else {
                    ok = false;
                }
            }
        } else if (kind == QLatin1String("wheel")) {
            op.Kind = TOp::TKind::Wheel;
            const QStringList fields = rest.split(u',');
            ok = ok && ParseNumbers(fields[0], numbers) && numbers.size() == 1;
            if (ok)
                op.Angle = numbers[0];
            for (qsizetype k = 1; ok && k < fields.size(); ++k) {
                if (fields[k].startsWith(QLatin1String("px=")))
                    op.Pixels = fields[k].mid(3).toInt(&ok);
                else if (fields[k].startsWith(QLatin1String("mod=")))
                    ok = ParseModifiers(fields[k].mid(4), op.Modifiers);
                else
                    ok = false;
            }
        } else if (kind == QLatin1String("click") || kind == QLatin1String("dclick") ||
                   kind == QLatin1String("tclick")) {
            op.Kind = TOp::TKind::Click;
            op.Clicks = kind == QLatin1String("click")    ? 1
                        : kind == QLatin1String("dclick") ? 2
                                                          : 3;
            const QStringList fields = rest.split(u',');
            ok = ok && fields.size() >= 2 && fields.size() <= 3 &&
                 ParseNumbers(fields[0] + u',' + fields[1], numbers);
            if (ok)
                op.At = QPoint(numbers[0], numbers[1]);
            if (ok && fields.size() == 3)
                ok = ParseModifiers(fields[2], op.Modifiers);
        } else if (kind == QLatin1String("drag")) {
            op.Kind = TOp::TKind::Drag;
            ok = ok && ParseNumbers(rest, numbers) && numbers.size() == 4;
            if (ok) {
                op.At = QPoint(numbers[0], numbers[1]);
                op.To = QPoint(numbers[2], numbers[3]);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("cannot read \"%1\"").arg(token);
            return false;
        }
        ops.push_back(op);
    }
    return true;
}

// ---- The widgets -----------------------------------------------------------------------------

namespace {

// The text of the key as an X11 keyboard gives it.
QString KeyText(QKeyCombination key)
{
    const int code = key.key();
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7F");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("\t");
    case Qt::Key_Escape:
        return QStringLiteral("\x1B");
    default:
        break;
    }
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        if (modifiers & Qt::ControlModifier)
            return QChar(char16_t(code - Qt::Key_A + 1));
        return QChar(char16_t((modifiers & Qt::ShiftModifier) ? code : code + 32));
    }
    if (code >= 0x20 && code < 0x7F)
        return QChar(char16_t(code));
    return QString();
}

// The key that gives a character: a letter's key (with Shift for a capital), else the
// character's own code as the toolkit's X11 plugin makes it.
QKeyCombination KeyOfCharacter(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return QKeyCombination(Qt::Key(Qt::Key_A + int(c - U'a')));
    if (c >= U'A' && c <= U'Z')
        return Qt::ShiftModifier | Qt::Key(Qt::Key_A + int(c - U'A'));
    if (c < 0x80)
        return QKeyCombination(Qt::Key(c));
    return QKeyCombination(Qt::Key(QChar::toUpper(c)));
}

void SendKey(QWidget *widget, QKeyCombination key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(widget, &release);
}

void SendMouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// A click of count clicks as the toolkit delivers it: each press and release, the second press
// followed by a double-click event.
void SendClicks(QWidget *widget, QPoint point, int count, Qt::KeyboardModifiers modifiers)
{
    for (int k = 1; k <= count; ++k) {
        SendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        if (k == 2)
            SendMouse(widget, QEvent::MouseButtonDblClick, point, Qt::LeftButton, modifiers);
        SendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
}

void SendDrag(QWidget *widget, QPoint from, QPoint to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, {});
    SendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, {});
    SendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton, {});
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, {});
}

void SendWheel(QWidget *widget, QPoint point, const TOp &op)
{
    QWheelEvent event(QPointF(point), QPointF(widget->mapToGlobal(point)), QPoint(0, op.Pixels),
                      QPoint(0, op.Angle), Qt::NoButton, op.Modifiers,
                      op.Pixels != 0 ? Qt::ScrollUpdate : Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void SendInputMethod(QWidget *widget, const TOp &op)
{
    QList<QInputMethodEvent::Attribute> attributes;
    if (!op.Preedit.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                                   int(op.Preedit.size()), underlined);
    }
    if (op.PreeditCursor >= 0)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, op.PreeditCursor, 1,
                                                   QVariant());
    if (op.Selects)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Selection, op.SelectionStart,
                                                   op.SelectionLength, QVariant());
    QInputMethodEvent event(op.Preedit, attributes);
    if (!op.Text.isEmpty() || op.Replaces)
        event.setCommitString(op.Text, op.ReplaceFrom, op.ReplaceLength);
    QCoreApplication::sendEvent(widget, &event);
}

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

} // namespace

namespace {

// A position in a line's layout, which holds the text being composed, as a position in its text.
int InText(const QTextLayout &layout, int index)
{
    const int at = layout.preeditAreaPosition();
    const int length = int(layout.preeditAreaText().size());
    if (at < 0 || index <= at)
        return index;
    return std::max(at, index - length);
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
    // The position a press at the point (in the viewport) finds once the composed text is gone,
    // as QPlainTextEdit looks for it after ending a composition: the composing line laid out
    // again without it (the line itself is left alone).
    int PositionWithoutComposition(QPointF point) const
    {
        const QTextBlock block = textCursor().block();
        const QTextLayout *layout = block.layout();
        if (!layout || layout->preeditAreaText().isEmpty() || layout->lineCount() == 0)
            return cursorForPosition(point.toPoint()).position();
        const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
        if (point.y() >= geometry.bottom() && !block.next().isValid())
            return block.position() + block.length() - 1;
        if (point.y() < geometry.top() || point.y() >= geometry.bottom())
            return cursorForPosition(point.toPoint()).position();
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
    : FControl(std::make_unique<TEditControl>()), FReference(std::make_unique<TReference>())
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
    Load(text);
    QGuiApplication::clipboard()->clear();
    DragRunnerCalled = false;
}

void THarness::Load(const QString &text)
{
    // As a file is opened: no undo step, not modified; QPlainTextEdit's new cursor is at the
    // start with x = 0.
    QTemporaryFile file;
    if (file.open()) {
        file.write(text.toUtf8());
        file.close();
        FControl->LoadFromFile(file.fileName());
    }
    FReference->setPlainText(text);
    FReference->LayOutAll();
}

THarness::~THarness() = default;

QPlainTextEdit &THarness::Reference() const
{
    return *FReference;
}

QPoint THarness::ControlPoint(QPoint point) const
{
    return FControl->TextRect().topLeft() + point;
}

QPoint THarness::ReferencePoint(QPoint point) const
{
    const qreal top = FReference->TopRow().second;
    const qreal margin = FReference->document()->documentMargin();
    return QPointF(margin + point.x(), top + point.y()).toPoint();
}

int THarness::ReferenceTopRow() const
{
    return FReference->TopRow().first;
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

int THarness::ReferencePositionAt(QPoint point) const
{
    return FReference->cursorForPosition(ReferencePoint(point)).position();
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

void THarness::Apply(const TOp &op)
{
    switch (op.Kind) {
    case TOp::TKind::Type:
        Type(op.Text);
        break;
    case TOp::TKind::Key:
        Key(op.Key);
        break;
    case TOp::TKind::InputMethod:
        InputMethod(op);
        break;
    case TOp::TKind::Wheel:
        Wheel(op);
        break;
    case TOp::TKind::Click:
    case TOp::TKind::Drag:
        Mouse(op);
        break;
    }
    // What the widgets left for the event loop (QPlainTextEdit sets its scroll range that way)
    // is done before the user's next action; timers are not run.
    QCoreApplication::sendPostedEvents();
    FReference->LayOutAll();
    FHistory.push_back(op);
}

void THarness::Type(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        const QKeyCombination key = KeyOfCharacter(c);
        SendKey(FReference.get(), key, typed);
        SendKey(FControl.get(), key, typed);
    }
}

void THarness::Key(QKeyCombination key)
{
    const QString text = KeyText(key);
    // Shift+Enter is a line break as Enter is (see the exceptions).
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    SendKey(FReference.get(),
            enter ? QKeyCombination(key.keyboardModifiers() & ~Qt::ShiftModifier, key.key()) : key,
            text);
    SendKey(FControl.get(), key, text);
}

void THarness::InputMethod(const TOp &op)
{
    SendInputMethod(FReference.get(), op);
    SendInputMethod(FControl.get(), op);
}

namespace {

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

void THarness::Wheel(const TOp &op)
{
    SendWheel(FReference->viewport(), FReference->viewport()->rect().center(), op);
    SendWheel(FControl.get(), FControl->rect().center(), op);
}

void THarness::Mouse(const TOp &op)
{
    QWidget *viewport = FReference->viewport();
    if (op.Kind == TOp::TKind::Click && op.Clicks > 1) {
        // A double click opens a short window for a third click. Operations are a user's
        // separate actions: the window closes before the next one (a triple click is one).
        const int interval = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(1);
        SendClicks(viewport, ReferencePoint(op.At), op.Clicks, op.Modifiers);
        SendClicks(FControl.get(), ControlPoint(op.At), op.Clicks, op.Modifiers);
        QApplication::setDoubleClickInterval(interval);
        QThread::msleep(2);
        QCoreApplication::processEvents();
    } else if (op.Kind == TOp::TKind::Click) {
        SendClicks(viewport, ReferencePoint(op.At), op.Clicks, op.Modifiers);
        SendClicks(FControl.get(), ControlPoint(op.At), op.Clicks, op.Modifiers);
    } else {
        // Both points are taken before the view moves.
        const QPoint from = ReferencePoint(op.At);
        const QPoint to = ReferencePoint(op.To);
        SendDrag(viewport, from, to);
        SendDrag(FControl.get(), ControlPoint(op.At), ControlPoint(op.To));
    }
}

qint64 THarness::ControlTopRow() const
{
    // The position at the left edge of the top row; at the left end of a right-to-left row that
    // is the row's end, which is where the next row starts: then the row is the one before.
    const QRect text = FControl->TextRect();
    const qint64 at = FControl->PositionAt(text.topLeft());
    qint64 start = FControl->RowRange(at).first;
    if (start > 0 && FControl->PositionRect(start).top() > text.top()) {
        const QByteArray bytes = FControl->Text();
        qint64 before = start - 1;
        while (before > 0 && (uchar(bytes[before]) & 0xC0) == 0x80)
            --before;
        start = FControl->RowRange(before).first;
    }
    return start;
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

namespace {

QString ShowText(const QString &text)
{
    return u'"' + Escaped(text) + u'"';
}

} // namespace

QString TState::ShowPlaces() const
{
    return QStringLiteral("caret %1, anchor %2, %3, %4, top row at %5")
        .arg(Caret)
        .arg(Anchor)
        .arg(Modified ? QStringLiteral("modified") : QStringLiteral("not modified"))
        .arg(CanUndo ? QStringLiteral("undo possible") : QStringLiteral("no undo"))
        .arg(TopRow);
}

// ---- Deliberate differences --------------------------------------------------------------------

namespace {

// Lines this long or longer are laid out in blocks and drawn without the optional shaping in the
// control; the check stops before a line reaches it. The text as a whole is kept small too, so
// that a run stays fast.
constexpr qsizetype LongLine = 16 * 1024;
constexpr qsizetype LargestText = 32 * 1024;

bool ShownAsPlaceholder(char32_t c)
{
    return !TDisplayText(QString::fromUcs4(&c, 1).toUtf8()).Placeholders().empty();
}

QString WithoutPlaceholders(const QString &text)
{
    QString kept;
    for (const char32_t c : text.toUcs4())
        if (!ShownAsPlaceholder(c))
            kept += QString::fromUcs4(&c, 1);
    return kept;
}

bool IsTab(QKeyCombination key)
{
    return key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
}

bool HasLongLine(const QString &text)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if ((end < 0 ? text.size() : end) - start >= LongLine / 4)
            return text.mid(start, (end < 0 ? text.size() : end) - start).toUtf8().size() >=
                   LongLine;
        if (end < 0)
            return false;
        start = end + 1;
    }
}

bool IsUndoOrRedo(const TOp &op)
{
    return op.Kind == TOp::TKind::Key && op.Key.keyboardModifiers() & Qt::ControlModifier &&
           (op.Key.key() == Qt::Key_Z || op.Key.key() == Qt::Key_Y);
}

// Whether Qt 6.4 takes a press on another line for one on the text being composed: it compares
// positions alone, and a position on the next line within the composed text's length of the
// caret passes.
bool PressTakenAsComposition(const THarness &harness, QPoint at)
{
    const QTextCursor cursor = harness.Reference().textCursor();
    const QTextLayout *layout = cursor.block().layout();
    if (!layout || layout->preeditAreaText().isEmpty())
        return false;
    const int hit = harness.ReferencePositionAt(at);
    const int offset = hit - cursor.position();
    return offset >= 0 && offset <= layout->preeditAreaText().size() &&
           harness.Reference().document()->findBlock(hit) != cursor.block();
}

// Where QPlainTextEdit itself went wrong, which the control does not copy: why, or nothing.
QString ReferenceFault(const THarness &harness, const TState &control, const TState &reference)
{
    // After Indic or Thai text Qt 6.4 can find character boundaries inside a surrogate pair:
    // the caret stops inside a character, and Delete removes half of one.
    const QString &text = reference.Text;
    const auto splits = [&text](int at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() &&
               text[at - 1].isHighSurrogate();
    };
    for (qsizetype k = 0; k < text.size(); ++k)
        if ((text[k].isHighSurrogate() &&
             (k + 1 == text.size() || !text[k + 1].isLowSurrogate())) ||
            (text[k].isLowSurrogate() && (k == 0 || !text[k - 1].isHighSurrogate())))
            return QStringLiteral("QPlainTextEdit left half a character");
    if (splits(reference.Caret) || splits(reference.Anchor))
        return QStringLiteral("QPlainTextEdit put the caret inside a character");
    // After text is removed Qt 6.4 can keep a scroll range longer than the text needs, and
    // scrolls into it.
    if (harness.ReferenceScrolledPastItsRange())
        return QStringLiteral("QPlainTextEdit scrolled past the end of its text");
    // Undo or redo of text pasted or dropped at the very start puts Qt 6.4's caret at the start
    // of the second line, away from the change.
    if (!harness.History().empty() && IsUndoOrRedo(harness.History().back()) &&
        control.Text == reference.Text && control.Caret == 0 && control.Anchor == 0 &&
        reference.Anchor == reference.Caret && reference.Caret == text.indexOf(u'\n') + 1)
        return QStringLiteral("QPlainTextEdit put the caret on the second line after undo");
    // After Enter in an empty line is undone, Qt 6.4 keeps an undo step that changes nothing.
    if (control.Text == reference.Text && reference.CanUndo && !control.CanUndo) {
        harness.Reference().undo();
        if (harness.ReferenceState().Text == control.Text)
            return QStringLiteral("QPlainTextEdit kept an undo step that changes nothing");
    }
    return QString();
}

// Applies the deliberate differences to an operation: what is left of it (false when nothing).
bool AsExceptionsAllow(TOp &op)
{
    switch (op.Kind) {
    case TOp::TKind::Type:
        op.Text = WithoutPlaceholders(op.Text);
        return !op.Text.isEmpty();
    case TOp::TKind::InputMethod:
        op.Text = WithoutPlaceholders(op.Text);
        op.Preedit = WithoutPlaceholders(op.Preedit);
        return true;
    case TOp::TKind::Key:
        return !IsTab(op.Key);
    default:
        return true;
    }
}

} // namespace

const std::vector<TException> &Exceptions()
{
    static const std::vector<TException> rows = {
        {"Tab and Shift+Tab",
         "the control inserts no tab: the keys go to the window's focus navigation (the editor, "
         "the window's only control that takes the focus, keeps it); QPlainTextEdit inserts one",
         "the keys are not sent (a tab committed by an input method is)"},
        {"Shift+Enter",
         "a line break like Enter: the control's text is the file's lines, and the line "
         "separator QPlainTextEdit inserts (U+2028) would be saved as a character",
         "QPlainTextEdit is given Enter"},
        {"Placeholders",
         "undecodable bytes, control characters, separators, noncharacters, the last plane's "
         "private use characters, direction controls and invisible characters show as framed "
         "hex pairs, one caret step each, so that every character is visible; QPlainTextEdit "
         "draws them as the font does or not at all, so rows, clicks and movement differ",
         "such characters are left out of typed and composed text; starting texts hold none"},
        {"The modified flag after undo",
         "the memo's flag: set by every change the user makes, undo included, and cleared only "
         "by the program (on load and save); QTextDocument's flag goes back to false when undo "
         "returns to the saved text",
         "the control's flag is compared with whether QPlainTextEdit's has been set since the "
         "start"},
        {"QPlainTextEdit's faults",
         "after Indic or Thai text Qt 6.4 finds character boundaries inside surrogate pairs (the "
         "caret stops inside a character, Delete removes half of one), after Enter in an "
         "empty line is undone it keeps an undo step that changes nothing, after undo or redo of "
         "text pasted at the very start it puts the caret at the start of the second line, it "
         "takes a press on the next line within the composed text's length of the caret for a "
         "press on the composed text, and after text is "
         "removed it can keep a scroll range longer than the text needs and scroll into it; the "
         "control keeps characters whole, its undo steps real and its view within the text",
         "a run stops where QPlainTextEdit shows one of these; the presses it would take for the "
         "composed text's are left out"},
        {"A crash of QPlainTextEdit",
         "in a view scrolled down, an input method event that commits or replaces text and sets "
         "the selection makes QPlainTextEdit (Qt 6.4) look up the caret's row before the line is "
         "laid out again, and crash",
         "such events are left out while QPlainTextEdit's view is scrolled down"},
        {"Dragging from the selection",
         "QPlainTextEdit begins to drag the selection away on a press anywhere in its range, "
         "beside "
         "the end of a selected row too; the control only on the selected text itself, so that a "
         "press beside a selected row places the caret and selects from there",
         "drags that start in QPlainTextEdit's selection are left out (dragging text is checked "
         "on a real display, in the end-to-end checks)"},
        {"Long lines",
         "lines of 16 KiB and more are drawn without the optional shaping and lines of more than "
         "64 KiB are laid out in blocks, each starting a row, so that a line of any length "
         "costs the same",
         "a run stops before a line reaches 16 KiB"},
    };
    return rows;
}

// ---- Known differences being fixed --------------------------------------------------------------

namespace {

// The differences, one predicate each; the comment before each says what happens.

// New: the wheel while text is being composed. QPlainTextEdit lays the line out again with the
// composed text in it, in rows that can differ in number and height, and scrolls by those rows;
// the control scrolls by the rows of the text.
bool MeetsWheelWhileComposing(const THarness &harness, const TOp &op)
{
    if (op.Kind != TOp::TKind::Wheel)
        return false;
    const QTextLayout *layout = harness.Reference().textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

// New: the wheel over rows of other heights (a line with a character from another font is laid
// out in rows of that font's height). One wheel event scrolls QPlainTextEdit a page at most, a
// page being the rows that fit at the end of the text, and its last page counts rows; the control
// counts the rows that fit in its view, and its last page pixels.
bool MeetsWheelOverRowsOfOtherHeights(const THarness &harness, const TOp &op)
{
    if (op.Kind != TOp::TKind::Wheel)
        return false;
    const qreal height = std::ceil(QFontMetricsF(harness.Reference().font()).lineSpacing());
    for (QTextBlock block = harness.Reference().document()->firstBlock(); block.isValid();
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int k = 0; layout && k < layout->lineCount(); ++k)
            if (layout->lineAt(k).height() != height)
                return true;
    }
    return false;
}

} // namespace

// Known differences between the control and QPlainTextEdit that are being fixed. Delete a row
// when its fix lands: its case in tst_editcontrol's agreesWithPlainTextEdit must then pass, and
// the fuzz run stops leaving out the operations that meet it.
const std::vector<TKnownDifference> &KnownDifferences()
{
    static const std::vector<TKnownDifference> rows = {
        // clang-format off
        {"wheel-while-composing", "the wheel while text is being composed: by the rows without the composed text", "new", MeetsWheelWhileComposing, nullptr},
        {"wheel-over-rows-of-other-heights", "the wheel's page and last page where rows differ in height", "new", MeetsWheelOverRowsOfOtherHeights, nullptr},
        // clang-format on
    };
    return rows;
}

bool IsKnown(const QString &id)
{
    const std::vector<TKnownDifference> &rows = KnownDifferences();
    return std::any_of(rows.begin(), rows.end(),
                       [&id](const TKnownDifference &row) { return id == QLatin1String(row.Id); });
}

// ---- Running a script --------------------------------------------------------------------------

TOutcome Run(const TScript &script, TKnown known)
{
    TOutcome outcome;
    THarness harness(script.Text, script.Width);
    bool everModified = false;
    const auto note = [&outcome](const TKnownDifference &row) {
        if (!outcome.Avoided.contains(QLatin1String(row.Id)))
            outcome.Avoided << QLatin1String(row.Id);
    };
    // False when the widgets disagree, or when they differ as a known difference explains (the
    // run ends there, agreed).
    const auto compare = [&](const char *when) {
        if (const QString broken = harness.Control().CheckInvariants(); !broken.isEmpty()) {
            outcome.Agreed = false;
            outcome.Report =
                QStringLiteral("%1 (%2): an invariant of the control does not hold: %3")
                    .arg(QLatin1String(when), Format(outcome.Applied), broken);
            return false;
        }
        const TState control = harness.ControlState();
        TState reference = harness.ReferenceState();
        // The control's flag stays set once the text was changed (see the exceptions).
        everModified = everModified || reference.Modified;
        reference.Modified = everModified;
        QString report;
        if (!(control == reference))
            report =
                control.Text == reference.Text
                    ? QStringLiteral("the text (in both): %1\nthe control:     %2\n"
                                     "QPlainTextEdit:  %3")
                          .arg(ShowText(control.Text), control.ShowPlaces(), reference.ShowPlaces())
                    : QStringLiteral("the control:     text %1, %2\n"
                                     "QPlainTextEdit:  text %3, %4")
                          .arg(ShowText(control.Text), control.ShowPlaces(),
                               ShowText(reference.Text), reference.ShowPlaces());
        if (DragRunnerCalled)
            report += QStringLiteral("\nthe control began to drag the selection away");
        if (report.isEmpty())
            return true;
        if (!DragRunnerCalled) {
            const QString fault = ReferenceFault(harness, control, reference);
            if (!fault.isEmpty()) {
                outcome.Stopped = fault;
                return false;
            }
        }
        if (known == TKnown::Avoid && !DragRunnerCalled) {
            for (const TKnownDifference &row : KnownDifferences()) {
                if (row.Explains && row.Explains(harness, control, reference)) {
                    note(row);
                    outcome.Stopped = QStringLiteral("known difference ") + QLatin1String(row.Id);
                    return false;
                }
            }
        }
        outcome.Agreed = false;
        outcome.Report = QStringLiteral("%1 (%2 on a text of width %3 from %4):\n%5")
                             .arg(QLatin1String(when), Format(outcome.Applied))
                             .arg(script.Width)
                             .arg(ShowText(script.Text), report);
        return false;
    };
    if (!compare("at the start"))
        return outcome;
    for (TOp op : script.Ops) {
        if (!AsExceptionsAllow(op))
            continue;
        if (op.Kind == TOp::TKind::InputMethod)
            op = harness.AsInputMethodSends(op);
        if (op.Kind == TOp::TKind::InputMethod && op.Selects &&
            (!op.Text.isEmpty() || op.ReplaceLength > 0) &&
            harness.Reference().verticalScrollBar()->value() > 0) {
            // QPlainTextEdit (Qt 6.4) crashes on this one in a view scrolled down: it looks for
            // the caret's row before the line is laid out again (see the exceptions).
            continue;
        }
        if ((op.Kind == TOp::TKind::Click || op.Kind == TOp::TKind::Drag) &&
            PressTakenAsComposition(harness, op.At)) {
            // QPlainTextEdit (Qt 6.4) hands such a press to the input method (see the
            // exceptions).
            continue;
        }
        if (op.Kind == TOp::TKind::Drag) {
            // A press on the selection would drag it away (QDrag runs an event loop of its own):
            // dragging text is checked on a real display.
            const QTextCursor cursor = harness.Reference().textCursor();
            // (QPlainTextEdit ends a composition before it looks at the press.)
            const int at = harness.ReferencePositionWithoutComposition(op.At);
            if (cursor.hasSelection() && at >= cursor.selectionStart() &&
                at <= cursor.selectionEnd())
                continue;
        }
        std::vector<TOp> steps;
        if (op.Kind == TOp::TKind::Type || op.Kind == TOp::TKind::Key) {
            // Keys go to the input method while it composes; it commits the text before it lets
            // a key through that it does not take itself.
            const QTextLayout *layout = harness.Reference().textCursor().block().layout();
            if (layout && !layout->preeditAreaText().isEmpty()) {
                TOp commit;
                commit.Kind = TOp::TKind::InputMethod;
                commit.Text = layout->preeditAreaText();
                steps.push_back(commit);
            }
        }
        steps.push_back(op);
        for (const TOp &step : steps) {
            if (known == TKnown::Avoid) {
                const auto &rows = KnownDifferences();
                const auto row =
                    std::find_if(rows.begin(), rows.end(), [&](const TKnownDifference &row) {
                        return row.Meets && row.Meets(harness, step);
                    });
                if (row != rows.end()) {
                    note(*row);
                    break;
                }
            }
            harness.Apply(step);
            outcome.Applied.push_back(step);
            if (!compare("after"))
                return outcome;
        }
        const QString text = harness.Reference().document()->toRawText();
        if (text.size() > LargestText || HasLongLine(text)) {
            outcome.Stopped = QStringLiteral("the text grew too long");
            break;
        }
    }
    return outcome;
}

} // namespace EditOracle

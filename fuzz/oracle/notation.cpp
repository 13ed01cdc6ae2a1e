/*
 * Turns operations into a one-line text notation and back, so that a run can be written down and
 * replayed. An operation is a kind, a colon and its details, and operations are joined by spaces;
 * Format writes this and Parse reads it. Both rely on Escape and Unescape, which keep the
 * characters that have a meaning in the notation out of the texts carried by it, so a change to
 * one side needs the matching change on the other. Parsing reports failure through a bool, with a
 * message where the caller asks for one. Two helpers at the end read table files into lines and
 * word errors about them.
 */
#include "fuzz/oracle/notation.h"

#include "fuzz/oracle/decoder.h"

#include <QFile>
#include <QKeySequence>

#include <algorithm>

namespace EditOracle {

QString Escape(const QString &text)
{
    QString written;
    for (const char32_t c : text.toUcs4()) {
        if (c == U' ')
            written += QStringLiteral("\\s");
        else if (c == U'\n')
            written += QStringLiteral("\\n");
        else if (c == U'\t')
            written += QStringLiteral("\\t");
        else if (c == U'\\' || c == U',' || c == U'=' || c == U'|' || c == U'@')
            written += QLatin1Char('\\') + QChar(c);
        else if (c > U' ' && c < 0x7F)
            written += QChar(c);
        else
            written += QStringLiteral("\\u{%1}").arg(QString::number(uint(c), 16).toUpper());
    }
    return written;
}

// Inverse of Escape, though it also takes characters that Escape would have escaped. On failure
// text holds what was decoded up to that point, so callers must look at the result first.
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
            // k stands on the u here, so the brace must follow at k + 1 and the digits run from k
            // + 2 up to close. Empty braces fail in toUInt.
            if (k + 1 >= written.size() || written[k + 1] != u'{' || close < 0)
                return false;
            bool ok = false;
            const uint code = written.mid(k + 2, close - k - 2).toUInt(&ok, 16);
            if (!ok || code > 0x10FFFF)
                return false;
            const char32_t c = code;
            text += QString::fromUcs4(&c, 1);
            // Leaves k on the closing brace; the loop's own step then moves past it.
            k = close;
        } else {
            text += escape;
        }
    }
    return true;
}

// Escapes are kept as they are in the parts, since each part is still to be unescaped:
// commit=a\,b,cursor=1 split at commas gives commit=a\,b and cursor=1. Empty parts are kept too,
// so an empty text gives one empty part.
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

QString ShowText(const QString &text)
{
    return u'"' + Escape(text) + u'"';
}

namespace {

// Names just the two modifiers that ParseModifiers knows; others are left out of the text.
QString ModifierText(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("Ctrl");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("Shift");
    return names.join(u'+');
}

// An empty text is valid and means no modifiers; an unknown name fails the whole text.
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

// Succeeds only if every part is a whole number, negative ones included. An empty part fails, and
// so does an empty text, as it splits into one empty part. Callers check the count themselves.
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

// Reads the fields in any order, a repeated one overwriting the earlier. Empty fields are skipped,
// so "ime:" alone is a valid event that carries nothing. Once ok is false it stays false, as each
// step is joined to it.
bool ParseInputMethod(const QString &rest, TOp &op)
{
    bool ok = true;
    QList<int> numbers;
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
            // The pair is split at a colon because the comma already separates the fields:
            // replace=-2:2 gives ReplaceFrom -2 and ReplaceLength 2.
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
            // A negative cursor is refused because Format takes a negative PreeditCursor to mean
            // that none is given.
            ok = ok && ParseNumbers(value, numbers) && numbers.size() == 1 && numbers[0] >= 0;
            if (ok)
                op.PreeditCursor = numbers[0];
        } else {
            ok = false;
        }
    }
    return ok;
}

// Three forms: a bare = for the same text again, @ and a name for one of the starting texts, or
// the escaped text itself. A text that really begins with = or @ is not mistaken for the first
// two, since Escape puts a backslash before it. An unknown name fails.
bool ParseLoad(const QString &rest, TOp &op)
{
    if (rest == QLatin1String("=")) {
        op.SameText = true;
        return true;
    }
    if (rest.startsWith(u'@')) {
        op.TextName = rest.mid(1);
        const QString *text = StartingText(op.TextName);
        if (text)
            op.Text = *text;
        return text != nullptr;
    }
    return Unescape(rest, op.Text);
}

} // namespace

QString Format(const TOp &op)
{
    switch (op.Kind) {
    case TOp::TKind::Type:
        return QStringLiteral("type:") + Escape(op.Text);
    case TOp::TKind::Key:
        // PortableText does not depend on the user's language or platform, and Parse reads the key
        // in the same format.
        return QStringLiteral("key:") + QKeySequence(op.Key).toString(QKeySequence::PortableText);
    case TOp::TKind::InputMethod: {
        QStringList fields;
        if (!op.Text.isEmpty())
            fields << QStringLiteral("commit=") + Escape(op.Text);
        if (!op.Preedit.isEmpty())
            fields << QStringLiteral("preedit=") + Escape(op.Preedit);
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
        // The clamp keeps the index within 1 to 3, so the first entry only fills place 0. A count
        // above 3 is written as tclick and reads back as 3.
        static const char *const names[] = {"click:", "click:", "dclick:", "tclick:"};
        QString text = QLatin1String(names[std::clamp(op.Clicks, 1, 3)]) + PointText(op.At);
        if (op.Modifiers)
            text += u',' + ModifierText(op.Modifiers);
        return text;
    }
    case TOp::TKind::Drag:
        return QStringLiteral("drag:") + PointText(op.At) + u',' + PointText(op.To) +
               (op.Hold > 0 ? QStringLiteral(",hold=%1").arg(op.Hold) : QString());
    // The order matters: SameText wins over a name, and a name over the text, because ParseLoad
    // fills in Text for a named load as well and the short form should be written again.
    case TOp::TKind::Load:
        if (op.SameText)
            return QStringLiteral("load:=");
        if (!op.TextName.isEmpty())
            return QStringLiteral("load:@") + op.TextName;
        return QStringLiteral("load:") + Escape(op.Text);
    }
    return QString();
}

// A space can separate the tokens because Escape writes the spaces of a text as \s.
QString Format(const std::vector<TOp> &ops)
{
    QStringList tokens;
    for (const TOp &op : ops)
        tokens << Format(op);
    return tokens.join(u' ');
}

// Stops at the first token it cannot read, names it in error if that is not null, and leaves the
// operations before it in ops. An empty notation succeeds with no operations.
bool Parse(const QString &notation, std::vector<TOp> &ops, QString *error)
{
    ops.clear();
    for (const QString &token : notation.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype colon = token.indexOf(u':');
        const QString kind = token.left(colon);
        const QString rest = colon < 0 ? QString() : token.mid(colon + 1);
        TOp op;
        // Without a colon, left(-1) returns the whole token and rest is empty, so a plain "load"
        // would otherwise pass as loading an empty text.
        bool ok = colon > 0;
        QList<int> numbers;
        if (kind == QLatin1String("type")) {
            op.Kind = TOp::TKind::Type;
            ok = ok && Unescape(rest, op.Text) && !op.Text.isEmpty();
        } else if (kind == QLatin1String("key")) {
            op.Kind = TOp::TKind::Key;
            const QKeySequence sequence =
                QKeySequence::fromString(rest, QKeySequence::PortableText);
            // Exactly one key combination is accepted; the count is checked first so that
            // sequence[0] exists.
            ok = ok && sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown;
            if (ok)
                op.Key = sequence[0];
        } else if (kind == QLatin1String("ime")) {
            op.Kind = TOp::TKind::InputMethod;
            ok = ok && ParseInputMethod(rest, op);
        } else if (kind == QLatin1String("wheel")) {
            op.Kind = TOp::TKind::Wheel;
            const QStringList fields = rest.split(u',');
            ok = ok && ParseNumbers(fields[0], numbers) && numbers.size() == 1;
            if (ok)
                op.Angle = numbers[0];
            // ok is assigned afresh inside the loop, so the loop has to end at the first bad
            // field, or a later good one would hide it.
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
            // The size is checked before fields[1] is touched. An optional third field holds the
            // modifiers, as in click:12,5,Ctrl+Shift.
            ok = ok && fields.size() >= 2 && fields.size() <= 3 &&
                 ParseNumbers(fields[0] + u',' + fields[1], numbers);
            if (ok)
                op.At = QPoint(numbers[0], numbers[1]);
            if (ok && fields.size() == 3)
                ok = ParseModifiers(fields[2], op.Modifiers);
        } else if (kind == QLatin1String("drag")) {
            op.Kind = TOp::TKind::Drag;
            QStringList fields = rest.split(u',');
            // The hold field is taken off the list first, so that exactly four numbers remain:
            // drag:1,2,30,4,hold=50 leaves 1,2,30,4. A hold of zero is refused, matching Format,
            // which writes only positive ones.
            if (fields.size() == 5 && fields[4].startsWith(QLatin1String("hold="))) {
                op.Hold = fields.takeLast().mid(5).toInt(&ok);
                ok = ok && op.Hold > 0;
            }
            ok = ok && ParseNumbers(fields.join(u','), numbers) && numbers.size() == 4;
            if (ok) {
                op.At = QPoint(numbers[0], numbers[1]);
                op.To = QPoint(numbers[2], numbers[3]);
            }
        } else if (kind == QLatin1String("load")) {
            op.Kind = TOp::TKind::Load;
            ok = ok && ParseLoad(rest, op);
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

bool ReadTableLines(const QString &path, QStringList &lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return TableLineError(error, path, 0, file.errorString());
    lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return true;
}

// Always returns false, so that a reader can report and fail in one return statement; error may be
// null.
bool TableLineError(QString *error, const QString &path, int line, const QString &why)
{
    if (error)
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(why);
    return false;
}

} // namespace EditOracle

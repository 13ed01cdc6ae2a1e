#include "core/wordrule.h"

#include <algorithm>

namespace WordRule {

bool IsSeparator(QChar character)
{
    switch (character.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

namespace {

bool IsSpace(QStringView text, int at)
{
    return text.at(at).isSpace();
}

// The end of the word or the run of separators that begins at position.
int EndOfRun(QStringView text, int position)
{
    const int length = int(text.size());
    if (position < length && IsSeparator(text.at(position))) {
        while (position < length && IsSeparator(text.at(position)))
            ++position;
    } else {
        while (position < length && !IsSpace(text, position) && !IsSeparator(text.at(position)))
            ++position;
    }
    return position;
}

} // namespace

int NextWordPosition(QStringView text, int position)
{
    const int length = int(text.size());
    if (position < 0 || position >= length)
        return position;
    position = EndOfRun(text, position);
    while (position < length && IsSpace(text, position))
        ++position;
    return position;
}

int PreviousWordPosition(QStringView text, int position)
{
    if (position <= 0 || position > text.size())
        return position;
    while (position > 0 && IsSpace(text, position - 1))
        --position;
    if (position > 0 && IsSeparator(text.at(position - 1))) {
        while (position > 0 && IsSeparator(text.at(position - 1)))
            --position;
    } else {
        while (position > 0 && !IsSpace(text, position - 1) && !IsSeparator(text.at(position - 1)))
            --position;
    }
    return position;
}

std::pair<int, int> WordAt(QStringView text, int position)
{
    const int length = int(text.size());
    position = std::clamp(position, 0, length);
    // The start: looked for from just after position, so that a word that begins at position
    // is the one taken; at the end of a line after white space or a separator there is none.
    int start = position;
    if (position > 0) {
        if (position == length &&
            (IsSpace(text, position - 1) || IsSeparator(text.at(position - 1))))
            return {position, position};
        start = PreviousWordPosition(text, position < length ? position + 1 : position);
    }
    return {start, start < length ? EndOfRun(text, start) : start};
}

} // namespace WordRule

#pragma once

#include <QStringView>

#include <utility>

// What a word is, for double clicks, Ctrl+Left and Ctrl+Right, Ctrl+Backspace and Ctrl+Delete,
// and the words that assistive technology reads: the rule of the toolkit's text widgets, so that
// the editor agrees with every other text field on the desktop. A word is a run of characters
// that are neither white space nor word separators (the ASCII punctuation of program text:
// . , ? ! @ # $ : ; - < > [ ] ( ) { } = / + % & ^ * ' " ` ~ | \), or a run of separators
// ("//", ");"); so "漢字" and "a_b" are one word each, and "baz(qux" three.
//
// Positions are UTF-16 units of a line's text (or of a stretch of it).
namespace WordRule {

bool IsSeparator(QChar character);

// Where Ctrl+Right goes from position: past the word or the run of separators there, then past
// the white space after it.
int NextWordPosition(QStringView text, int position);
// Where Ctrl+Left goes: back over white space, then to the start of the word or run of separators
// before it.
int PreviousWordPosition(QStringView text, int position);
// The word at position, as a double click there selects it: an empty range where there is none
// (at the end of a line after white space).
std::pair<int, int> WordAt(QStringView text, int position);

} // namespace WordRule

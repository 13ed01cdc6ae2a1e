#pragma once

#include "fuzz/oracle/script.h"

#include <QString>
#include <QStringList>

#include <vector>

// The notation of the check's operations, one token each, separated by blanks:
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
//   drag:X1,Y1,X2,Y2[,hold=MS]   press, move, release with the left button, the button held at
//                         X2,Y2 for MS milliseconds before it comes up (past an edge of the
//                         view, the view scrolls on meanwhile)
//   load:TEXT  load:@NAME  load:=   a file opened, as Open loads it: of the text, of the starting
//                         text of that name (see decoder.h), or of the text the widgets hold now
// X and Y are pixels from the left edge of the text and from the top of the row at the top of the
// view. In TEXT a backslash escapes: "\s" a blank, "\n" a line feed, "\t" a tab, "\," "\=" "\\"
// "\|" "\@" themselves, "\u{HEX}" any character; other characters stand for themselves.
namespace EditOracle {

QString Format(const TOp &op);
QString Format(const std::vector<TOp> &ops);
// Reads the notation; false with a message on a token it does not know.
bool Parse(const QString &notation, std::vector<TOp> &ops, QString *error);

// Text in the notation's escapes, and back (false on an escape it does not know).
QString Escape(const QString &text);
bool Unescape(QStringView written, QString &text);
// Splits at the separator where it is not escaped.
QStringList SplitUnescaped(const QString &text, QChar separator);
// A text for a report: escaped, in quotes.
QString ShowText(const QString &text);

// The lines of one of the check's tables (its cases, its exceptions); false, with the message
// "PATH:0: WHY", when the file cannot be read.
bool ReadTableLines(const QString &path, QStringList &lines, QString *error);
// For a line of such a table that is wrong: the message "PATH:LINE: WHY", and false.
bool TableLineError(QString *error, const QString &path, int line, const QString &why);

} // namespace EditOracle

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// How a document file's bytes become the editor's text and back, without loss.
//
// Valid UTF-8 becomes its characters. Every other byte, and each byte of a character that the
// editor's document would not keep as it is (U+2029, U+FDD0 and U+FDD1, which it turns into line
// breaks), becomes the lone low surrogate U+DC00 + byte (U+DC80..U+DCFF) and goes back to that
// same byte. Zero bytes and a byte-order mark are text like any other.
namespace FileText {

// The separator the editor's document puts between lines.
inline constexpr char16_t ParagraphSeparator = 0x2029; // as QChar::ParagraphSeparator

// File bytes -> editor text. Each CR LF is one line break; every other CR and every other LF is
// one as well (so LF CR is two). Lines are joined by ParagraphSeparator, so that the result
// compares equal to QTextDocument::toRawText() of a document holding it.
QString BytesToEditorText(QByteArrayView bytes);

// The editor text of bytes a piece at a time, for a caller that never needs it whole: take is
// called for consecutive pieces, in order, and the pieces joined are BytesToEditorText(bytes).
// Each piece comes from about pieceBytes bytes of the file, ending after a line feed where one
// is near; a piece never ends inside a character or between the CR and LF of a line break.
void ForEachEditorTextPiece(QByteArrayView bytes, const std::function<void(QStringView)> &take,
                            qsizetype pieceBytes = 64 * 1024);

// The length of BytesToEditorText(bytes), found without holding the whole text.
qsizetype EditorTextLength(QByteArrayView bytes);

// The document's raw text (lines separated by ParagraphSeparator) -> file bytes: CR LF between
// lines, no line break added at the end. A lone surrogate that no byte stands for (pasted text) is
// written as the replacement character U+FFFD.
QByteArray EditorTextToBytes(QStringView rawText);

} // namespace FileText

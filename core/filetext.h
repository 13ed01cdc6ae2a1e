#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

// How a document file's bytes become the editor's text and back, without loss.
//
// Valid UTF-8 becomes its characters; a byte-order mark is text like any other. Every other byte
// becomes a placeholder character that stands for it and goes back to that same byte: a byte
// that is not part of valid UTF-8, a zero byte, and each byte of a character that the editor
// could not show as it is: U+2029, U+FDD0 and U+FDD1 (the editor's document turns them into line
// breaks) and the characters of the placeholders' own range.
namespace FileText {

// The separator the editor's document puts between lines.
inline constexpr char16_t ParagraphSeparator = 0x2029; // as QChar::ParagraphSeparator

// The placeholder of a byte is U+10FE00 + byte, a private-use character (no font but the
// editor's own placeholder font draws it). Only the zero byte and bytes 0x80..0xFF ever need
// one. In the editor's UTF-16 text it is the pair PlaceholderHigh, PlaceholderLow + byte.
inline constexpr char32_t PlaceholderBase = 0x10FE00;
inline constexpr char16_t PlaceholderHigh = 0xDBFF;
inline constexpr char16_t PlaceholderLow = 0xDE00;

// Whether a character is the placeholder of a byte.
constexpr bool IsPlaceholder(char32_t character)
{
    return character == PlaceholderBase ||
           (character >= PlaceholderBase + 0x80 && character <= PlaceholderBase + 0xFF);
}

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
// lines, no line break added at the end, a placeholder as its byte. A lone surrogate (pasted
// text) is written as the replacement character U+FFFD.
QByteArray EditorTextToBytes(QStringView rawText);

} // namespace FileText

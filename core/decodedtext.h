#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// A stretch of the editor's bytes as text for other programs (input methods): valid UTF-8 as its
// characters, every other byte as one U+FFFD. Unlike what the screen shows, nothing is a
// placeholder: a zero byte or a control character is itself. Positions in the text (UTF-16 units)
// and in the bytes correspond both ways.
class TDecodedText
{
public:
    explicit TDecodedText(QByteArrayView bytes);
    // The text alone, without the correspondence of positions: what other programs are given of
    // the editor's bytes (the clipboard, the X11 selection, drags, toPlainText).
    static QString Decode(QByteArrayView bytes);
    // The same text as UTF-8 (Decode(bytes).toUtf8()), without the text in between: bytes that
    // are valid UTF-8 come back as they are, shared, not copied.
    static QByteArray ToUtf8(const QByteArray &bytes);

    const QString &Text() const { return FText; }
    // The unit at which the character holding byte begins (the byte count gives the end).
    int UnitOf(qsizetype byte) const;
    // The first byte of the character that holds unit, for a unit from 0 to the text's length
    // (units before or beyond are taken as the start or the end).
    qsizetype ByteOf(int unit) const;

private:
    QString FText;
    // The first byte of each unit's character, and one more entry for the end.
    std::vector<qsizetype> FByteOfUnit;
};

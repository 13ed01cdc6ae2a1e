#pragma once

#include "core/textsnapshot.h"

#include <QMimeData>

// Text handed to the clipboard, the X11 selection and drags: the exact bytes in the program's own
// format (TEditControl::BytesMimeType), and UTF-8 for other programs in the text types they ask for
// ("text/plain" and "text/plain;charset=utf-8"; on X11 the toolkit offers "text/plain" as
// UTF8_STRING, STRING and TEXT as well). It holds a snapshot of the text (its pieces, no bytes), so
// that it keeps the text it was made of after the selection has gone or the text has changed, and
// costs little however much is selected: the X11 selection is set on every selecting keystroke, and
// may be the whole of a large file. The bytes of a type are put together only when a program asks
// for that type, and every type is listed as held, so that no clipboard of the toolkit builds one
// ahead to add it (the Wayland clipboard adds "text/plain;charset=utf-8" to data that lacks it by
// building the whole text).
class TTextMimeData : public QMimeData
{
public:
    explicit TTextMimeData(TTextSnapshot text) : FText(std::move(text)) {}

    // The text itself, for a paste or a drop within the program.
    const TTextSnapshot &Snapshot() const { return FText; }
    // How many times the bytes of a type were put together for a program that asked.
    int Renderings() const { return FRenderings; }

    QStringList formats() const override;
    bool hasFormat(const QString &format) const override;

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override;

private:
    TTextSnapshot FText;
    mutable int FRenderings = 0;
};

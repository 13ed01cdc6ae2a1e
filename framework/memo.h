#pragma once

#include "framework/plainlines.h"

#include <QPlainTextEdit>
#include <QTextCursor>

// The multi-line edit control. It keeps its own modified flag, set by every change the user
// makes and cleared only by the program, and raises OnChange once per user edit and once per load
// that replaces the text, never for a load that finds the same text. It does not take Tab: Tab
// and Shift+Tab insert nothing and are left to the window's focus navigation. Tab stops stand
// every 8 average character widths of its font, whatever font it is given.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);

    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }

    bool ReadOnly() const { return isReadOnly(); }
    // Read-only keeps the caret, keyboard movement and keyboard selection (and so copying);
    // nothing that changes the text works.
    void SetReadOnly(bool readOnly);

    // The document's text with lines separated by the editor's paragraph separators.
    QString RawText() const;

    // Loads a document file. Fails with the file's messages and leaves the text as it was.
    void LoadFromFile(const QString &path);
    // Writes the text to a document file, CR LF between lines. Flags stay as they are.
    void SaveToFile(const QString &path) const;
    // The bytes SaveToFile writes.
    QByteArray ToFileBytes() const;

    // The most the text may hold, in bytes of the file it makes: the user's typing, pasting and
    // dropping stop there ("Text exceeds memo capacity"), so that whatever is saved from the
    // editor can be opened again. MemoCapacity, unless a test sets a smaller one.
    qint64 Capacity() const { return FCapacity; }
    void SetCapacity(qint64 bytes) { FCapacity = bytes; }

signals:
    void OnChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    // Whether the text may take the added text; reports the refusal when not.
    bool Admits(QStringView added);
    // True when the file bytes would give the text the editor holds.
    bool HoldsText(QByteArrayView bytes) const;
    // Replaces the text with the file's; the bytes are released before the editor lays out.
    void ReplaceText(QByteArray bytes);
    void SettleWidth();
    void KeepCurrentLineShaped();
    // Gives the document the widget's font, and after it the placeholders' font once the text
    // has held a placeholder.
    void ApplyTextFont();
    void KeepTabStops();
    void ShowPlaceholders();

    // A cursor in the long line whose shaped text the editor keeps, null when there is none.
    QTextCursor FShapedLine;
    TPlainLines FPlainLines{[this] { ShowPlaceholders(); }};
    bool FPlaceholders = false;

    bool FModified = false;
    bool FLoading = false;
    qint64 FCapacity;
};

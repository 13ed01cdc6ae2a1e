#pragma once

#include <QString>
#include <cstdint>

// A settings file in the private-profile format: a line "[name]" opens a section, and each
// "key=value" line after it holds one value. The object holds only the path; every call reads
// the file, or rewrites it, on its own.
//
// Reading: lines end at CR LF, LF or a lone CR; a UTF-8 byte-order mark at the start of the file
// is skipped (anywhere else U+FEFF is a character like any other, also at the start of a name).
// Sections and keys are matched without regard to letter case, and the first section with a
// matching name and the first matching key in it win; lines before the first section belong to
// none. Names and values are taken without the blanks (U+0020) around them; a value is the text
// after the first "=", quotes included, cut to its first 1023 characters (code points). Text
// after "]" is ignored, a "[" line without "]" opens no section, and a line without "=" is no
// key. The bytes are read as UTF-8; bytes that do not decode read as U+FFFD. A file larger than
// 256 MiB is not read: its values read as missing, and writes to it fail.
//
// Writing changes the one line of the key, or adds lines, and keeps every other byte. A replaced
// value keeps the key as it stands, the blanks after "=" (unless the value starts with blanks of
// its own, which take their place) and the line's own line end. A new key
// goes after the last key line of its section (so before the blank lines that end it); a new
// section goes at the end of the file after a blank line. New lines end with CR LF. The file is
// replaced atomically, so a failed write leaves it as it was.
class TIniFile
{
public:
    explicit TIniFile(QString path);

    const QString &FileName() const { return FFileName; }
    // True for a regular file (or a link to one); a directory of that name is no file.
    bool Exists() const;

    // The value text, or the default when the file, the section or the key is missing.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // The value converted as a profile number ("0x" reads as "$"); the default when the key is
    // missing or its text does not convert.
    std::int32_t ReadInteger(const QString &section, const QString &key,
                             std::int32_t defaultValue) const;
    // On unless the value reads as the number 0.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    // Each write fails with "Unable to write to <path>" and leaves the file unchanged when the
    // file cannot be read or replaced, or when the section, key or value cannot be stored as one
    // line that reads back the same: a line break (CR or LF) anywhere, "=" in the key or a key
    // that starts with "[", "]" in the section.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, std::int32_t value);
    // Writes "1" for on and "0" for off.
    void WriteBool(const QString &section, const QString &key, bool value);

private:
    [[noreturn]] void FailWrite() const;

    QString FFileName;
};

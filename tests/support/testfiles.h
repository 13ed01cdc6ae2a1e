#pragma once

// Small file helpers shared by the core tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace TestFiles {

// The bytes this process has read from files and pipes so far, as the kernel counts them, or -1.
inline qint64 BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = io.readLine(); !line.isEmpty(); line = io.readLine()) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The expected file after a load and a save: each CR LF, lone CR and lone LF becomes CR LF.
inline QByteArray AdjustLineBreaks(const QByteArray &bytes)
{
    QByteArray adjusted;
    adjusted.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            adjusted += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            adjusted += bytes[i];
        }
    }
    return adjusted;
}

} // namespace TestFiles

#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's one failure type. An operation that meets a failure throws it with the exact
// message the user is to read; the handler guard catches it at the edge of every event handler.
class EFailure : public std::exception
{
public:
    explicit EFailure(QString message);

    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Builds a message from a pattern holding one "%s", such as "Cannot open file %s".
QString FormatMessage(const char *pattern, const QString &argument);

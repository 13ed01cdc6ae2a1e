#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// The end of a drop into another program, as that program tells it.
//
// QDrag::exec returns as soon as the drop has been sent, with the action the target last said
// it would take: the target has not yet asked for the data, and may still refuse the drop or
// fail to read it. Under X11 the target tells afterwards, in the drag-and-drop protocol's
// XdndFinished message, whether it took the drop and what it did with it; a source that moves
// text must wait for that before it removes its own copy.
class TDropFinish : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The protocol's names as atoms of the application's X connection.
    struct TAtoms
    {
        quint32 Status = 0;
        quint32 Finished = 0;
        quint32 Move = 0;
        quint32 Copy = 0;
        quint32 Link = 0;
    };

    // Starts watching for the message, before QDrag::exec; none where the platform does not
    // tell the end of a drop (not X11).
    static TDropFinish *Start(QObject *parent);

    // Whether the message has come, and the action it told (IgnoreAction: the drop was refused,
    // or the target follows a version of the protocol that does not say).
    bool Finished() const { return FFinished; }
    Qt::DropAction Action() const { return FAction; }
    const TAtoms &Atoms() const { return FAtoms; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void OnFinished(Qt::DropAction action);

private:
    TDropFinish(QObject *parent, const TAtoms &atoms);

    TAtoms FAtoms;
    // The window of another program that last answered this drag (XdndStatus): only its
    // XdndFinished ends the drop. A drop into this program's own windows is answered without
    // messages, and the end of an earlier drag comes before any answer to this one.
    quint32 FTarget = 0;
    bool FFinished = false;
    Qt::DropAction FAction = Qt::IgnoreAction;
};

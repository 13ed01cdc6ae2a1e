/*
 * Learns how a drag begun here ended by picking the XdndFinished message out of the X events that
 * reach the program. Start looks up the atoms and installs the object as a native event filter;
 * nativeEventFilter then takes the first matching message, translates its action atom into a Qt
 * action and emits OnFinished. FFinished makes it ignore later messages, so one object reports one
 * drop at most.
 */
#include "framework/dropfinish.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <array>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The atoms of the protocol's names on the application's X connection.
bool InternAtoms(xcb_connection_t *connection, std::array<xcb_atom_t, 4> &atoms)
{
    static const char *const names[] = {"XdndFinished", "XdndActionMove", "XdndActionCopy",
                                        "XdndActionLink"};
    // The requests all go out before a reply is awaited, so four names cost about one round trip
    // to the server.
    std::array<xcb_intern_atom_cookie_t, 4> cookies;
    for (size_t k = 0; k < cookies.size(); ++k)
        cookies[k] = xcb_intern_atom(connection, false, uint16_t(strlen(names[k])), names[k]);
    bool ok = true;
    // The loop goes on after a failed lookup, so that each reply is claimed and freed.
    for (size_t k = 0; k < cookies.size(); ++k) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[k], nullptr);
        ok = ok && reply;
        atoms[k] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return ok;
}

} // namespace

TDropFinish *TDropFinish::Start(QObject *parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    // The lookup runs on the first call that has a connection; its result, failure included,
    // serves later calls.
    static std::array<xcb_atom_t, 4> atoms{};
    static const bool interned = InternAtoms(x11->connection(), atoms);
    if (!interned)
        return nullptr;
    auto *watch = new TDropFinish(parent, atoms[0], atoms[1], atoms[2], atoms[3]);
    QCoreApplication::instance()->installNativeEventFilter(watch);
    return watch;
}

TDropFinish::TDropFinish(QObject *parent, quint32 finishedAtom, quint32 moveAtom, quint32 copyAtom,
                         quint32 linkAtom)
    : QObject(parent), FFinishedAtom(finishedAtom), FMoveAtom(moveAtom), FCopyAtom(copyAtom),
      FLinkAtom(linkAtom)
{
}

bool TDropFinish::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (FFinished || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client: 0xA1 & 0x7f gives 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->type != FFinishedAtom || client->format != 32)
        return false;
    // data32[1] bit 0: the drop was taken; data32[2]: the action performed (both since version 5
    // of the protocol; older targets leave them 0, which reads as refused).
    FFinished = true;
    if (client->data.data32[1] & 1) {
        const xcb_atom_t action = client->data.data32[2];
        FAction = action == FMoveAtom   ? Qt::MoveAction
                  : action == FCopyAtom ? Qt::CopyAction
                  : action == FLinkAtom ? Qt::LinkAction
                                        : Qt::IgnoreAction;
    }
    emit OnFinished(FAction);
    // The toolkit reads the message too: it ends its part of the drop then.
    return false;
}

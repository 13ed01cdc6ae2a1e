/*
 * Learns how a drop into another program ended by filtering the X11 client messages that reach the
 * application. Start looks up the protocol's atoms and installs the filter. A status message then
 * sets the target window, and a finished message counts only when it names that same window. The
 * first one that counts fixes the result and emits OnFinished, after which the filter ignores
 * further events.
 */
#include "editor/dropfinish.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include <xcb/xcb.h>

namespace {

bool InternAtoms(xcb_connection_t *connection, TDropFinish::TAtoms &atoms)
{
    struct TName
    {
        const char *Name;
        quint32 *Atom;
    };
    const TName names[] = {{"XdndStatus", &atoms.Status},
                           {"XdndFinished", &atoms.Finished},
                           {"XdndActionMove", &atoms.Move},
                           {"XdndActionCopy", &atoms.Copy},
                           {"XdndActionLink", &atoms.Link}};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    // The requests all go out before the first reply is awaited, so the names share about one
    // round trip.
    for (size_t k = 0; k < std::size(names); ++k)
        cookies[k] =
            xcb_intern_atom(connection, false, uint16_t(std::strlen(names[k].Name)), names[k].Name);
    bool ok = true;
    for (size_t k = 0; k < std::size(names); ++k) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookies[k], nullptr);
        // A failed reply does not end the loop, since the replies still to come must be fetched
        // and freed.
        ok = ok && reply;
        *names[k].Atom = reply ? reply->atom : quint32(XCB_ATOM_NONE);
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
    static TAtoms atoms;
    // Runs once per process; a failure is kept too, and later calls return null.
    static const bool interned = InternAtoms(x11->connection(), atoms);
    if (!interned)
        return nullptr;
    auto *watch = new TDropFinish(parent, atoms);
    QCoreApplication::instance()->installNativeEventFilter(watch);
    return watch;
}

TDropFinish::TDropFinish(QObject *parent, const TAtoms &atoms) : QObject(parent), FAtoms(atoms)
{
}

bool TDropFinish::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (FFinished || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent with SendEvent, so it is masked off.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32)
        return false;
    // Both messages name the target's window first.
    const quint32 window = client->data.data32[0];
    if (client->type == FAtoms.Status) {
        FTarget = window;
    } else if (client->type == FAtoms.Finished && window != 0 && window == FTarget) {
        // data32[1] bit 0: the drop was taken; data32[2]: the action performed (both since
        // version 5 of the protocol; older targets leave them 0, which reads as refused).
        FFinished = true;
        if (client->data.data32[1] & 1) {
            const quint32 action = client->data.data32[2];
            FAction = action == FAtoms.Move   ? Qt::MoveAction
                      : action == FAtoms.Copy ? Qt::CopyAction
                      : action == FAtoms.Link ? Qt::LinkAction
                                              : Qt::IgnoreAction;
        }
        // A refused drop is told as well, with IgnoreAction; FFinished is already set, so a slot
        // sees the final state.
        emit OnFinished(FAction);
    }
    // The toolkit reads the messages too.
    return false;
}

#include "editor/windowfocus.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The window's parent, or none at the root.
xcb_window_t ParentOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t parent = tree->parent == tree->root ? XCB_WINDOW_NONE : tree->parent;
    std::free(tree);
    return parent;
}

} // namespace

bool WindowHoldsKeyboard(const QWidget &widget)
{
    const QWidget *window = widget.window();
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window->internalWinId())
        return true;
    xcb_connection_t *connection = x11->connection();
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return true;
    xcb_window_t focus = reply->focus;
    std::free(reply);
    // With the focus following the pointer (PointerRoot) the server names no window.
    constexpr xcb_window_t pointerRoot = 1;
    if (focus == pointerRoot)
        return true;
    // The focus may be on a window inside this one: up from it towards the root.
    const auto own = xcb_window_t(window->internalWinId());
    for (int level = 0; level < 8 && focus != XCB_WINDOW_NONE; ++level) {
        if (focus == own)
            return true;
        focus = ParentOf(connection, focus);
    }
    return false;
}

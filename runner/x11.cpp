/*
 * Reaches the X server through the xcb connection that Qt already holds. Each call first asks for
 * that connection. When Qt runs on another platform or no application exists, the call does
 * nothing, or it answers nullopt or false.
 */
#include "runner/x11.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

namespace x11 {

namespace {

xcb_connection_t* connection() {
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 0, so an unknown name is created on the server; a failed reply gives
    // XCB_ATOM_NONE.
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

xcb_window_t root(xcb_connection_t* c) {
    // The root window of the first screen is the one that is queried.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace

bool available() {
    return connection() != nullptr;
}

void setStringProperty(QWindow* window, const char* name, const QByteArray& value) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom(c, name), atom(c, "UTF8_STRING"),
                        8, std::uint32_t(value.size()), value.constData());
    // Flushing sends the request now instead of waiting for Qt's next flush.
    xcb_flush(c);
}

std::optional<std::uint32_t> idleMilliseconds() {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    // The screen-saver extension reports on the root window; a failed query gives nullopt here and
    // false in screenSaverOn().
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root(c)), nullptr);
    if (!info) return std::nullopt;
    const std::uint32_t idle = info->ms_since_user_input;
    std::free(info);
    return idle;
}

bool screenSaverOn() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    auto* info = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, root(c)), nullptr);
    if (!info) return false;
    const bool on = info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    return on;
}

void focusWindow(QWindow* window) {
    xcb_connection_t* c = connection();
    if (!c || !window) return;
    // XCB_INPUT_FOCUS_PARENT makes the focus fall back to the parent if the window goes away.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
}

}  // namespace x11

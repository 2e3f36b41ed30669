/*
 * Watches X11 events for a window manager's delete request aimed at one widget while another modal
 * window is up, and queues that widget's close. The constructor interns the two atoms once and
 * installs itself as a native event filter; with no X11 connection it installs nothing. The filter
 * always returns false, so Qt still handles every event itself.
 */
#include "platform/qt/close_requests.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {
namespace {

// Returns 0 when the server gives no reply; the reply is allocated by xcb and released here with
// free.
std::uint32_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

} // namespace

BlockedCloseRequests::BlockedCloseRequests(QWidget* window) : window_(window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    wmProtocols_ = atom(x11->connection(), "WM_PROTOCOLS");
    wmDeleteWindow_ = atom(x11->connection(), "WM_DELETE_WINDOW");
    qGuiApp->installNativeEventFilter(this);
}

BlockedCloseRequests::~BlockedCloseRequests() {
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool BlockedCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // A delete atom of 0 means the lookup failed, and the filter then does nothing.
    if (eventType != "xcb_generic_event_t" || !window_ || !wmDeleteWindow_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, as a window manager's
    // request is; masking keeps those.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // A delete request is a 32-bit ClientMessage of type WM_PROTOCOLS whose first word is
    // WM_DELETE_WINDOW, addressed to this widget's own native window.
    if (request->format != 32 || request->type != wmProtocols_ ||
        request->data.data32[0] != wmDeleteWindow_ || request->window != window_->winId())
        return false;
    // Only when a modal window blocks it; otherwise Qt delivers the close event itself.
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != window_->windowHandle()) {
        // The call is queued, so the widget may be gone when it runs; the guarded pointer then
        // skips the close.
        QPointer<QWidget> window = window_;
        QMetaObject::invokeMethod(
            window_,
            [window] {
                if (window)
                    window->close();
            },
            Qt::QueuedConnection);
    }
    return false;
}

} // namespace platform

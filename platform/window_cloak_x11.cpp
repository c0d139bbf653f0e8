// Taking a window off an X11 screen: withdrawn as ICCCM asks (unmapped, and a synthetic
// UnmapNotify to the root so the window manager lets it go), mapped again to bring it back.
#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace txt {

bool CloakX11Window(QWidget* window, bool cloak)
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = app ? app->connection() : nullptr;
    if (!connection) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (!cloak) {
        xcb_map_window(connection, id);
        xcb_flush(connection);
        return true;
    }
    xcb_unmap_window(connection, id);
    xcb_unmap_notify_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    event.window = id;
    event.from_configure = 0;
    xcb_send_event(connection, 0, event.event,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

}  // namespace txt

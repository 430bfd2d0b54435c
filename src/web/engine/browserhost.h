/* The engine's input operations on one page's browser, as the web host takes them: mouse,
   wheel, key, focus and size events become host messages through the page's client (a
   WebInputTarget), which sends nothing while it has no browser. The page components and the
   box-less browser object both drive pages through it. */
#ifndef ZOV_WEB_ENGINE_BROWSERHOST_H
#define ZOV_WEB_ENGINE_BROWSERHOST_H

#include <cstdint>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "web/channel/protocol.h"
#include "web/engine/renderhandler.h"

namespace zov::web {

/* Where input goes: the client of the page, which knows its browser. */
class WebInputTarget {
public:
    virtual ~WebInputTarget() = default;
    /* False, and nothing sent, without a browser. */
    virtual bool sendInput(HostMessage kind, CefRefPtr<CefListValue> args) = 0;
    virtual void filesDragged(const juce::StringArray &files) = 0;
};

/* The engine's event flags. */
enum : uint32_t {
    EVENTFLAG_CAPS_LOCK_ON = 0x1,
    EVENTFLAG_SHIFT_DOWN = 0x2,
    EVENTFLAG_CONTROL_DOWN = 0x4,
    EVENTFLAG_ALT_DOWN = 0x8,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 0x10,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 0x20,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 0x40,
    EVENTFLAG_COMMAND_DOWN = 0x80,
};

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };
enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

struct CefMouseEvent {
    int x = 0, y = 0;
    uint32_t modifiers = 0;
};

struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    /* The toolkit's key code of the key. */
    int native_key_code = 0;
    int is_system_key = 0;
    char16_t character = 0;
    char16_t unmodified_character = 0;
    int focus_on_editable_field = 0;
};

/* The X keysym of a toolkit key code of a key without text; 0 for the rest. */
int webKeysymFor(int keyCode);

class CefBrowserHost {
public:
    CefBrowserHost(std::shared_ptr<WebInputTarget> target, std::shared_ptr<CefRenderHandler> handler)
        : target_(std::move(target)), handler_(std::move(handler))
    {
    }

    /* The page takes the render handler's view size; nothing when the handler has none. */
    void WasResized();
    void resize(int width, int height);
    void SendFocusEvent(bool setFocus);
    void SendKeyEvent(const CefKeyEvent &event);
    void SendMouseClickEvent(const CefMouseEvent &event, cef_mouse_button_type_t button, bool mouseUp, int clickCount);
    void SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave);
    void SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY);

private:
    bool send(HostMessage kind, CefRefPtr<CefListValue> args);

    std::shared_ptr<WebInputTarget> target_;
    std::shared_ptr<CefRenderHandler> handler_;
};

} // namespace zov::web

#endif

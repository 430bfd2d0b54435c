/* The listener to event contexts: told when a window's peer begins and ends handing an event
   to its components. Listeners are registered on zov::toolkit::Desktop. */
#ifndef ZOV_TOOLKIT_EVENTCONTEXTLISTENER_H
#define ZOV_TOOLKIT_EVENTCONTEXTLISTENER_H

#include <cstdint>

namespace zov::toolkit {

class EventContextListener {
public:
    /* The kinds of event; value 2 is never sent by the toolkit, but listeners accept it. */
    enum EventContextType : int32_t {
        mouseContext = 0,  /* mouse and wheel events */
        keyContext = 1,    /* key presses, keys up or down, modifier-key changes */
        paintContext = 3,  /* painting a peer */
        windowContext = 4, /* brought to front, moved or resized, focus, screen size, activation */
    };

    virtual ~EventContextListener() = default;
    /* param is the peer's eventContextParam: whatever the application stored there. */
    virtual void eventContextBegin(EventContextType type, void *param) = 0;
    virtual void eventContextEnd() = 0;
};

} // namespace zov::toolkit

#endif

#include "toolkit/toolkitlife.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "toolkit/desktop.h"
#include "toolkit/patcherviewlistener.h"

namespace zov::toolkit {

namespace {

void beginHook(int type, void *param)
{
    Desktop::notifyBeginEventContext(static_cast<EventContextListener::EventContextType>(type), param);
}

void endHook() { Desktop::notifyEndEventContext(); }

bool debugRepaintsHook() { return Desktop::getDebugRepaints(); }

const juce::ComponentPeer::EventContextHooks g_eventContextHooks{&beginHook, &endHook, &debugRepaintsHook};

/* Guard: the message thread alone. */
std::unique_ptr<PatcherviewEventContextListener> g_listener;

} // namespace

void start()
{
    if (g_listener)
        return;
    g_listener = std::make_unique<PatcherviewEventContextListener>();
    Desktop::addEventContextListener(g_listener.get());
    juce::ComponentPeer::setEventContextHooks(&g_eventContextHooks);
}

void stop()
{
    if (!g_listener)
        return;
    juce::ComponentPeer::setEventContextHooks(nullptr);
    Desktop::removeEventContextListener(g_listener.get());
    g_listener.reset();
}

bool started() { return g_listener != nullptr; }

} // namespace zov::toolkit

#include "toolkit/toolkitlife.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "toolkit/componentpeer.h"
#include "toolkit/desktop.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/patcherviewlistener.h"
#include "toolkit/repaintpacing.h"
#include "toolkit/xdnddata.h"

namespace zov::toolkit {

namespace {

void beginHook(int type, void *param)
{
    Desktop::notifyBeginEventContext(static_cast<EventContextListener::EventContextType>(type), param);
}

void endHook() { Desktop::notifyEndEventContext(); }

bool debugRepaintsHook() { return Desktop::getDebugRepaints(); }

const juce::ComponentPeer::EventContextHooks g_eventContextHooks{&beginHook, &endHook, &debugRepaintsHook};

double hiResMilliseconds() { return juce::Time::getMillisecondCounterHiRes(); }

/* A window's pacer: the rules over the toolkit's clock, the refresh period and the
   coalescing switch as they are at each request. */
class PeerRepaintPacer : public juce::ComponentPeer::RepaintPacer {
public:
    int areaAdded() override
    {
        const int wait = pacing_.areaAdded(ComponentPeer::getRefreshPeriod());
        return wait == RepaintPacing::alreadyScheduled ? paintAlreadyScheduled : wait;
    }
    void painting(bool hasAreas) override { pacing_.painting(hasAreas); }
    bool mergeDirtyAreas() override { return Desktop::getCoalesceRepaintRectangles(); }

private:
    RepaintPacing pacing_{&hiResMilliseconds};
};

std::unique_ptr<juce::ComponentPeer::RepaintPacer> makePacer() { return std::make_unique<PeerRepaintPacer>(); }

/* Guard: the message thread alone. */
std::unique_ptr<PatcherviewEventContextListener> g_listener;
/* Made by the first start and kept: windows may still use it after a stop. */
std::unique_ptr<ZovLookAndFeel> g_lookAndFeel;

} // namespace

void start()
{
    if (g_listener)
        return;
    g_listener = std::make_unique<PatcherviewEventContextListener>();
    Desktop::addEventContextListener(g_listener.get());
    juce::ComponentPeer::setEventContextHooks(&g_eventContextHooks);
    juce::ComponentPeer::setRepaintPacerFactory(&makePacer);
    installXdndReader();
    /* Every look and feel's constructor points JUCE's typeface lookup at the default one:
       from now on that is the program's, which answers from the font service. */
    if (!g_lookAndFeel)
        g_lookAndFeel = std::make_unique<ZovLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(g_lookAndFeel.get());
    juce::Typeface::clearTypefaceCache();
}

void stop()
{
    if (!g_listener)
        return;
    juce::ComponentPeer::setEventContextHooks(nullptr);
    juce::ComponentPeer::setRepaintPacerFactory(nullptr);
    Desktop::removeEventContextListener(g_listener.get());
    g_listener.reset();
}

bool started() { return g_listener != nullptr; }

ZovLookAndFeel *lookAndFeel() { return g_lookAndFeel.get(); }

} // namespace zov::toolkit

/*
 * Keeps the process-wide list of event-context listeners and a set of independent switches behind
 * static methods. Adding and removing edit one function-local vector, and both notifications walk
 * a snapshot of it through tellEach, which checks an entry against the live vector before calling
 * it. The switches are lone atomics that a setter stores and a getter loads; storing one triggers
 * no work. The refresh period is not kept here but passed on to ComponentPeer.
 */
#include "toolkit/desktop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "toolkit/componentpeer.h"

namespace zov::toolkit {

namespace {

/* In order of addition, no duplicates, no nulls. Guard: the message thread alone. */
std::vector<EventContextListener *> &listeners()
{
    // Being local to the function, the list is built on first use, so a listener registered during
    // static initialisation still finds it ready.
    static std::vector<EventContextListener *> list;
    return list;
}

std::atomic<bool> g_nativeTextRendering{true};
std::atomic<bool> g_nativeTextRenderingToTransparentWindows{true};
std::atomic<float> g_maximumCharacterHeightForSubpixelAntialiasing{16.0f};
std::atomic<bool> g_activeWindowLocked{false};
std::atomic<bool> g_insideNativePopupMenu{false};
std::atomic<float> g_scrollMultiplier{6.0f};
std::atomic<bool> g_debugRepaints{false};
std::atomic<bool> g_coalesceRepaintRectangles{false};
std::atomic<bool> g_triggerRepaintsFromMainThread{true};

// Relaxed order covers the switch's own value only. A reader must not conclude from a switch that
// other data written before it is visible too.
constexpr auto relaxed = std::memory_order_relaxed;

} // namespace

void Desktop::addEventContextListener(EventContextListener *l)
{
    auto &list = listeners();
    // Refusing null here lets tellEach call entries untested, and refusing duplicates keeps a
    // listener from being told twice.
    if (l && std::find(list.begin(), list.end(), l) == list.end())
        list.push_back(l);
}

void Desktop::removeEventContextListener(EventContextListener *l)
{
    auto &list = listeners();
    list.erase(std::remove(list.begin(), list.end(), l), list.end());
}

namespace {

/* Over a copy of the list, skipping listeners removed meanwhile: each listener still
   registered is told once, even when one removes an earlier listener (re-clamping a live
   index would tell the remover twice and unbalance its brackets). Listeners added meanwhile
   hear from the next notification on. The copy stays on the stack for the usual one or two
   listeners: every mouse move is told. */
template <typename Tell> void tellEach(Tell tell)
{
    // live is a reference, so a removal made by a listener shows up in the search below, while the
    // copy keeps the original order.
    const std::vector<EventContextListener *> &live = listeners();
    constexpr size_t onStack = 8;
    EventContextListener *stackCopy[onStack];
    std::vector<EventContextListener *> heapCopy;
    EventContextListener **copy = stackCopy;
    const size_t count = live.size();
    // Eight listeners still fit on the stack; the ninth makes the copy go to the heap.
    if (count > onStack) {
        heapCopy = live;
        copy = heapCopy.data();
    } else {
        std::copy(live.begin(), live.end(), stackCopy);
    }
    for (size_t i = count; i-- > 0;) {
        // The pointer is looked up by value before it is followed, so a listener that was removed
        // and deleted during this round is never touched.
        if (std::find(live.begin(), live.end(), copy[i]) != live.end())
            tell(copy[i]);
    }
}

} // namespace

void Desktop::notifyBeginEventContext(EventContextListener::EventContextType type, void *param)
{
    tellEach([type, param](EventContextListener *l) { l->eventContextBegin(type, param); });
}

void Desktop::notifyEndEventContext()
{
    // The end takes a snapshot of its own, so a listener added since the begin hears this end
    // without having heard the begin.
    tellEach([](EventContextListener *l) { l->eventContextEnd(); });
}

int Desktop::numEventContextListeners() { return static_cast<int>(listeners().size()); }

void Desktop::setNativeTextRendering(bool on) { g_nativeTextRendering.store(on, relaxed); }
bool Desktop::getNativeTextRendering() { return g_nativeTextRendering.load(relaxed); }
bool Desktop::getEnableNativeTextRenderingToTransparentImages()
{
    // No setter writes this switch, so the answer stays true.
    return g_nativeTextRenderingToTransparentWindows.load(relaxed);
}

void Desktop::setMaximumCharacterHeightForSubpixelAntialiasing(float height)
{
    // A NaN or infinite height leaves the previous value in place.
    if (std::isfinite(height))
        g_maximumCharacterHeightForSubpixelAntialiasing.store(height, relaxed);
}
float Desktop::getMaximumCharacterHeightForSubpixelAntialiasing()
{
    return g_maximumCharacterHeightForSubpixelAntialiasing.load(relaxed);
}

void Desktop::setActiveWindowLocked(bool locked) { g_activeWindowLocked.store(locked, relaxed); }

void Desktop::setInsideNativePopupMenu(bool inside) { g_insideNativePopupMenu.store(inside, relaxed); }
bool Desktop::getInsideNativePopupMenu() { return g_insideNativePopupMenu.load(relaxed); }

void Desktop::setScrollMultiplier(float multiplier)
{
    if (std::isfinite(multiplier))
        g_scrollMultiplier.store(multiplier, relaxed);
}
float Desktop::getScrollMultiplier() { return g_scrollMultiplier.load(relaxed); }

void Desktop::setDebugRepaints(bool on) { g_debugRepaints.store(on, relaxed); }
bool Desktop::getDebugRepaints() { return g_debugRepaints.load(relaxed); }

void Desktop::setCoalesceRepaintRectangles(bool on) { g_coalesceRepaintRectangles.store(on, relaxed); }
bool Desktop::getCoalesceRepaintRectangles() { return g_coalesceRepaintRectangles.load(relaxed); }

void Desktop::setTriggerRepaintsFromMainThread(bool on) { g_triggerRepaintsFromMainThread.store(on, relaxed); }
bool Desktop::getTriggerRepaintsFromMainThread() { return g_triggerRepaintsFromMainThread.load(relaxed); }

void Desktop::setWindowRefreshPeriod(double ms) { ComponentPeer::setRefreshPeriod(ms); }

} // namespace zov::toolkit

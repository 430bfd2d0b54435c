#include "view/viewtoolkit.h"

#include <memory>

#include "graphics/jfont.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/toolkitlife.h"
#include "toolkit/trackingtooltipwindow.h"
#include "view/boxcomponent.h"

using zov::asMethod;
using zov::view::BoxComponent;

namespace zov::view {

namespace {

/* Guard: the message thread alone. */
ToolkitLifeSeams g_seams;
bool g_started = false;
/* The program's one tooltip window, from the toolkit's start for the views to its stop, or to
   JUCE's own shutdown when nothing stops it first (a static would be destroyed at exit, after
   the desktop it still talks to). */
struct TooltipWindowHolder : juce::DeletedAtShutdown {
    TooltipWindowHolder() : window(std::make_unique<zov::toolkit::TrackingTooltipWindow>(nullptr, 700)) {}
    ~TooltipWindowHolder() override;
    std::unique_ptr<zov::toolkit::TrackingTooltipWindow> window;
};
TooltipWindowHolder *g_tipHolder = nullptr;

TooltipWindowHolder::~TooltipWindowHolder()
{
    if (g_tipHolder == this)
        g_tipHolder = nullptr;
}

zov::toolkit::TrackingTooltipWindow *tooltips() { return g_tipHolder ? g_tipHolder->window.get() : nullptr; }

} // namespace

void setToolkitLifeSeams(const ToolkitLifeSeams &seams) { g_seams = seams; }
const ToolkitLifeSeams &toolkitLifeSeams() { return g_seams; }
bool toolkitLifeStarted() { return g_started; }

} // namespace zov::view

extern "C" {

void patcherview_initjuce(void)
{
    using namespace zov::view;
    if (g_started)
        return;
    g_started = true;
    // JUCE's GUI side is already up (the application base or the test's initialiser made the
    // message manager); asking again only finds it.
    juce::initialiseJuce_GUI();
    jfont_copy_juce_platform_fontname(nullptr, 0);
    // The toolkit's own start registers the event-context listener and makes the look and
    // feel the default; it does nothing when the application ran it already.
    zov::toolkit::start();
    if (g_seams.setApplicationLookAndFeel)
        g_seams.setApplicationLookAndFeel(zov::toolkit::lookAndFeel());
    zov::toolkit::TrackingTooltipWindow::setHitTestModeSwitch(&BoxComponent::setSpecialHitTestMode);
    if (!g_tipHolder)
        g_tipHolder = new TooltipWindowHolder;
    if (g_seams.installQuitTask)
        g_seams.installQuitTask(asMethod(&patcherview_quittask), nullptr);
}

void patcherview_quittask(void *)
{
    using namespace zov::view;
    if (g_seams.shutdownWindows)
        g_seams.shutdownWindows();
    patcherview_uninitjuce();
    if (g_seams.shutdownWorkspace)
        g_seams.shutdownWorkspace();
}

void patcherview_uninitjuce(void)
{
    using namespace zov::view;
    if (!g_started)
        return;
    g_started = false;
    delete g_tipHolder;
    zov::toolkit::stop();
    if (g_seams.shutdownMenuBar)
        g_seams.shutdownMenuBar();
    if (g_seams.setApplicationLookAndFeel)
        g_seams.setApplicationLookAndFeel(nullptr);
}

void patcherview_start_tooltip_tracking(void)
{
    if (auto *tips = zov::view::tooltips())
        tips->startTracking();
}

void patcherview_stop_tooltip_tracking(void)
{
    if (auto *tips = zov::view::tooltips())
        tips->stopTracking();
}

void patcherview_set_tooltip_tracking(long flag)
{
    if (auto *tips = zov::view::tooltips())
        tips->setTracking(flag != 0);
}

long patcherview_get_tooltip_tracking(void)
{
    auto *tips = zov::view::tooltips();
    return tips && tips->isTracking();
}

void patcherview_track_tooltip_for_component(juce::Component *component)
{
    if (auto *tips = zov::view::tooltips())
        tips->trackMouse(component);
}

} // extern "C"

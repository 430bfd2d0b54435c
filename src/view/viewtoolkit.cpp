#include "view/viewtoolkit.h"

#include "graphics/jfont.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/toolkitlife.h"

using zov::asMethod;

namespace zov::view {

namespace {

/* Guard: the message thread alone. */
ToolkitLifeSeams g_seams;
bool g_started = false;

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
    // The tooltip window that follows the mouse is not made: nothing shows tooltips yet.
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
    zov::toolkit::stop();
    if (g_seams.shutdownMenuBar)
        g_seams.shutdownMenuBar();
    if (g_seams.setApplicationLookAndFeel)
        g_seams.setApplicationLookAndFeel(nullptr);
}

void patcherview_start_tooltip_tracking(void) {}
void patcherview_stop_tooltip_tracking(void) {}
void patcherview_set_tooltip_tracking(long) {}
long patcherview_get_tooltip_tracking(void) { return 0; }
void patcherview_track_tooltip_for_component(juce::Component *) {}

} // extern "C"

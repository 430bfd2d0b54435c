// The Zov program: the toolkit application runs the start-up, the main loop and the shut-down.
#include <cstdio>

#include "apibind/apibindlayer.h"
#include "app/application.h"
#include "browserui/categories/browseruistartup.h"
#include "docs/startup/docsstartup.h"
#include "panels/texteditor/texteditorstartup.h"
#include "menus/menus.h"
#include "panels/inspector/inspectorstartup.h"
#include "parameters/windows/parameterwindows.h"
#include "projects/windows/projectwindows.h"
#include "toolkit/colourboxes/colourpanel.h"

namespace {

zov::app::LaunchOptions g_launch;

juce::JUCEApplicationBase *createApplication() { return new zov::app::ZovApplication(g_launch); }

} // namespace

int main(int argc, char **argv)
{
    if (zov::app::wantsHelp(argc, argv)) {
        std::fputs(zov::app::usageText(), stdout);
        return 0;
    }
    g_launch = zov::app::readLaunchOptions(argc, argv);
    zov::toolkitboxes::installColourClasses();
    zov::browserui::installLayer();
    zov::docs::installLayer();
    zov::inspector::installLayer();
    zov::paramwindows::installLayer();
    zov::projectwindows::installLayer();
    zov::texteditor::installLayer();
    zov::apibind::installLayer();
    // Headless, nothing may touch X: the menu-bar model's command manager would open the display.
    if (!g_launch.headless)
        zov::menus::installLayer();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv));
}

#include "app/keyequivalents.h"

#include "app/quit.h"
#include "kernel/types.h"
#include "time/deferred.h"
#include "window/windowseams.h"

namespace zov::app {

namespace {

short alertOnWindow(t_object *w, const char *prompt) { return wind_advise(w, "%s", prompt); }

void quitLater() { wind_quit(); }

void lastWindowClosed()
{
    if (!quitInProgress() && !quitDecided())
        defer_low(nullptr, zov::asMethod(&quitLater), nullptr, 0, nullptr);
}

} // namespace

void installWindowSeams()
{
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.saveAlert = &alertOnWindow;
    seams.saveFailedAlert = &saveFailedAlert;
    seams.lastWindowClosed = &lastWindowClosed;
    zov::window::setWindowSeams(seams);
}

} // namespace zov::app

/* The web engine's start-up, shut-down and proxy preference (webengine.h). */
#include "web/engine/webengine.h"

#include <fstream>
#include <iterator>

#include "platform/userfolders.h"
#include "web/engine/webhostprocess.h"
#include "zov/strings.h"

// Passes the C entry points on to the one WebHostProcess. Start-up stores the proxy there and
// launches nothing; the host gets its proxy as a launch argument, so start-up has to come before
// the first page.
bool zov_cef_isavailable(void) { return zov::web::WebHostProcess::instance().installed(); }

int zov_cef_startup(void)
{
    if (!zov_cef_isavailable())
        return -1;
    char proxy[2048];
    cweb_getproxyurlfromfile(proxy, sizeof proxy);
    zov::web::WebHostProcess::setProxy(proxy);
    return -1;
}

int zov_cef_shutdown(void)
{
    zov::web::WebHostProcess::instance().shutdown();
    return 0;
}

void zov_cef_make_nsapp(void) {}

std::string cweb_getproxypreffile() { return zov::platform::configHome() + "/Ostrand/Zov 7/proxyurl.pref"; }

void cweb_getproxyurlfromfile(char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    std::ifstream in(cweb_getproxypreffile(), std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves text empty, so the buffer still gets an empty string.
    strncpy_zero(buffer, text.c_str(), size);
}

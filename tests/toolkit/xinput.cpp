#include "xinput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zovtest::xinput {

namespace {

Display *g_display = nullptr;

/* Without a window manager some atoms the toolkit asks about do not exist; the toolkit
   ignores such errors through a handler it installs only inside an application. */
int ignoreError(Display *, XErrorEvent *) { return 0; }

} // namespace

bool open()
{
    XSetErrorHandler(&ignoreError);
    if (!g_display)
        g_display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    return g_display && XTestQueryExtension(g_display, &event, &error, &major, &minor);
}

void close()
{
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
}

void sync() { XSync(g_display, False); }

void raise(unsigned long window)
{
    XRaiseWindow(g_display, window);
    XSync(g_display, False);
}

void moveWindow(unsigned long window, int x, int y)
{
    XMoveWindow(g_display, window, x, y);
    XSync(g_display, False);
}

void moveTo(int x, int y)
{
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    sync();
}

void button(int number, bool down)
{
    XTestFakeButtonEvent(g_display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    sync();
}

int keycodeOf(const char *keysym) { return XKeysymToKeycode(g_display, XStringToKeysym(keysym)); }

void key(const char *keysym, bool down)
{
    XTestFakeKeyEvent(g_display, static_cast<unsigned>(keycodeOf(keysym)), down ? True : False, CurrentTime);
    sync();
}

bool setAutoRepeat(unsigned delayMs, unsigned intervalMs)
{
    XAutoRepeatOn(g_display);
    Bool set = XkbSetAutoRepeatRate(g_display, XkbUseCoreKbd, delayMs, intervalMs);
    sync();
    return set == True;
}

uint32_t pixelAt(int x, int y)
{
    XImage *image = XGetImage(g_display, DefaultRootWindow(g_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
}

} // namespace zovtest::xinput

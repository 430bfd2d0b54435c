/* The program runs the toolkit as an application, which ignores X errors; a test program does
   not, so Xlib's default handler would end it at the first error. Views and windows made and
   freed in quick succession leave the toolkit events about windows already destroyed, and its
   answer to them (asking a gone window for its parent or focus) is such an error: ignore them
   here as the program does. */
#include <X11/Xlib.h>

namespace {

int ignoreXError(Display *, XErrorEvent *) { return 0; }

const bool installed = [] {
    XSetErrorHandler(&ignoreXError);
    return true;
}();

} // namespace

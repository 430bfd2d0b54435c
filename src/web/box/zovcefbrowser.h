/* "zovcefbrowser", a page without a box: loadable code makes one for an owner object of its
   own ("nobox", made only from code with the owner as its one argument), drives it by private
   messages (address, size, focus, keys, mouse) and draws the pages itself: every paint, cursor
   and popup goes back to the owner through ZovCefRenderHandler, which also asks the owner for
   the page's geometry. The owner's methods are called directly (object_method_direct_...)
   with the owner, the handler's context word and the arguments below; the selectors:
     "getrootscreenrect", "getviewrect"  (double rect[4]: x, y, width, height, zero on entry)
     "getscreenpoint"  (double point[2], zero on entry; double view x, double view y)
     "onpopupshow"     (long 1 shown, 0 hidden)
     "onpopupsize"     (double x, y, width, height)
     "onpaint"         (long popup, long count, double *rects (count x four), const void *pixels
                        (32-bit BGRA rows, width x 4 bytes each), long width, long height)
     "oncursorchange"  (const juce::MouseCursor *, valid during the call)
   Geometry is rounded to the nearest integer, halves to even. The handler's lock serialises
   every call on the owner against the owner's removal when the object is freed (any thread);
   once removed, geometry requests answer false and the rest reach no one. */
#ifndef ZOV_WEB_BOX_ZOVCEFBROWSER_H
#define ZOV_WEB_BOX_ZOVCEFBROWSER_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "web/engine/renderhandler.h"
#include "zov/types.h"

namespace zov::web {

/* The program's modifier bits (1 command, 2 shift, 4 control, 8 option, 16 left, 32 right,
   64 middle, 128 control-or-right-button, 256 the toolkit's flag 128) as the engine's event
   flags; every other bit is dropped. */
uint32_t engineFlagsFromModifiers(long modifiers);

class ZovCefRenderHandler : public CefRenderHandler {
public:
    explicit ZovCefRenderHandler(t_object *owner) : owner_(owner) {}

    /* From then on no call reaches the owner. */
    void forgetOwner();

    bool GetRootScreenRect(juce::Rectangle<int> &rect);
    bool GetViewRect(juce::Rectangle<int> &rect) override;
    bool GetScreenPoint(int viewX, int viewY, int &screenX, int &screenY);
    void OnPopupShow(bool show);
    void OnPopupSize(const juce::Rectangle<int> &rect);
    void OnPaint(bool popup, const juce::RectangleList<int> &dirty, const void *buffer, int width, int height);
    void OnCursorChange(const juce::MouseCursor &cursor);

    // CefRenderHandler: the host's buffer and paints, on the main thread
    bool setBuffer(int fd, int width, int height, int stride) override;
    bool paint(const CefListValue &rectangles) override;
    void setCursor(int kind) override;
    void dropBuffer() override { buffer_.unmap(); }
    void forgetPage() override { buffer_.unmap(); }

private:
    bool askRect(const char *selector, juce::Rectangle<int> &rect);

    std::recursive_mutex lock_; // guards owner_; an owner's method may drive the browser again
    void *context_ = nullptr;
    t_object *owner_;
    PageBuffer buffer_;
    std::vector<unsigned char> packed_; // rows of a buffer whose stride is wider than its pixels
};

/* Registers the class ("nobox"); the program makes no such object itself. */
void zovcefbrowser_initclass();

} // namespace zov::web

#endif

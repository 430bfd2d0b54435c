/* The box-less browser object: its owner decides the page's size (halves rounded to even),
   gets every paint with the host's pixels, the cursor and popup sizes; the object's mouse, key
   and wheel messages reach the page as the engine's events (one click per button, tenfold
   wheel increments truncated, a key as a down and a character), nothing before the first load,
   and nothing reaches an owner once the object is freed. */
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/box/zovcefbrowser.h"
#include "web/engine/browserhost.h"
#include "web/engine/imagerenderer.h"
#include "webtest.h"
#include "zov/geometry.h"

namespace {

using namespace zovtest;
using zov::web::ZovCefRenderHandler;

// The recorder that stands in for a browser's owner: the functions below answer the geometry
// questions from fixed or settable numbers and write the notifications down as text.
struct BrowserOwner {
    t_object ob;
};

std::vector<std::string> g_ownerCalls;
// Atomic because one test paints on its own thread while another thread watches the count.
std::atomic<int> g_ownerPaints{0};
double g_ownerView[4] = {0, 0, 0, 0};

std::string ownerNumber(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void ownerViewRect(BrowserOwner *, void *, double *r)
{
    for (int i = 0; i < 4; ++i)
        r[i] = g_ownerView[i];
}

void ownerRootRect(BrowserOwner *, void *, double *r)
{
    // Only the size is written, so the origin of 0, 0 expected later rests on the values the
    // caller passed in. The halves are chosen for the rounding: 1280.5 goes to 1280 and 1023.5 to
    // 1024.
    r[2] = 1280.5;
    r[3] = 1023.5;
}

void ownerScreenPoint(BrowserOwner *, void *, double *p, double x, double y)
{
    p[0] = x + 0.5;
    p[1] = y + 100.5;
}

void ownerPopupShow(BrowserOwner *, void *, long show) { g_ownerCalls.push_back("onpopupshow " + std::to_string(show)); }

void ownerPopupSize(BrowserOwner *, void *, double x, double y, double w, double h)
{
    g_ownerCalls.push_back("onpopupsize " + ownerNumber(x) + " " + ownerNumber(y) + " " + ownerNumber(w) + " " +
                           ownerNumber(h));
}

/* "onpaint popup count, each rectangle, width height, and the pixel at the first one's corner". */
void ownerPaint(BrowserOwner *, void *, long popup, long count, double *rects, const void *pixels, long w, long h)
{
    ++g_ownerPaints;
    std::string text = "onpaint " + std::to_string(popup) + " " + std::to_string(count);
    for (long i = 0; i < count * 4; ++i)
        text += " " + ownerNumber(rects[i]);
    text += " " + std::to_string(w) + "x" + std::to_string(h);
    if (count > 0) {
        // Steps by w pixels per row, so it finds the right pixel only if the rows arrive packed.
        // Padding left in the rows would make it read a neighbour and the recorded value would
        // differ.
        const auto *row = static_cast<const uint32_t *>(pixels) + static_cast<long>(rects[1]) * w;
        char pixel[16];
        std::snprintf(pixel, sizeof pixel, " %08x", row[static_cast<long>(rects[0])]);
        text += pixel;
    }
    g_ownerCalls.push_back(text);
}

void ownerCursor(BrowserOwner *, void *, const juce::MouseCursor *cursor)
{
    // Reduced to "hand" or "other", as the cursor is passed by pointer and cannot be compared as
    // text.
    g_ownerCalls.push_back(*cursor == juce::MouseCursor(juce::MouseCursor::PointingHandCursor) ? "oncursorchange hand"
                                                                                                 : "oncursorchange other");
}

t_class *browserOwnerClass()
{
    static t_class *c = [] {
        t_class *k = class_new("webtestbrowserowner", nullptr, nullptr, sizeof(BrowserOwner), nullptr, 0);
        const struct {
            method fn;
            const char *name;
        } rows[] = {
            {zov::asMethod(&ownerViewRect), "getviewrect"},       {zov::asMethod(&ownerRootRect), "getrootscreenrect"},
            {zov::asMethod(&ownerScreenPoint), "getscreenpoint"}, {zov::asMethod(&ownerPopupShow), "onpopupshow"},
            {zov::asMethod(&ownerPopupSize), "onpopupsize"},      {zov::asMethod(&ownerPaint), "onpaint"},
            {zov::asMethod(&ownerCursor), "oncursorchange"},
        };
        for (const auto &r : rows)
            class_addmethod(k, r.fn, r.name, ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Browser : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        g_ownerCalls.clear();
        owner = static_cast<t_object *>(object_alloc(browserOwnerClass()));
        // Halves in all four numbers: the page a browser asks for here has to come out as 200 by
        // 100.
        setView(0.5, 1.5, 200.5, 100.5);
    }
    void TearDown() override
    {
        // Whatever was given this owner must be gone or have forgotten it by now; the handlers are
        // locals of their tests, and the browser is freed at the end of its own.
        object_free(owner);
        WebTest::TearDown();
    }
    static void setView(double x, double y, double w, double h)
    {
        g_ownerView[0] = x;
        g_ownerView[1] = y;
        g_ownerView[2] = w;
        g_ownerView[3] = h;
    }
    static bool ownerGot(const std::string &call)
    {
        return turnUntil([&] { return std::find(g_ownerCalls.begin(), g_ownerCalls.end(), call) != g_ownerCalls.end(); });
    }
    /* Calls one of the object's private messages as code does, through its own function. */
    template <class... A> static void tell(t_object *browser, const char *selector, A... args)
    {
        // Nothing converts the arguments: the function is called with exactly the types passed
        // here. That is why callers write 65L and a typed null pointer, as a plain int where the
        // method takes a long would not match its signature.
        method m = object_method_direct_getmethod(browser, gensym(selector));
        // A failed assertion leaves just this helper; the calling test goes on with its next line.
        ASSERT_NE(m, nullptr);
        using Fn = void (*)(void *, A...);
        reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m))(object_method_direct_getobject(browser, gensym(selector)),
                                                             args...);
    }
    t_object *owner = nullptr;
};

TEST_F(Browser, ModifierBitsBecomeTheEngineFlags)
{
    struct Case {
        long bits;
        uint32_t flags;
    };
    // Takes the bits one by one, then together. Bits 8 and 128 both give 0x8, while 512 and 1024
    // give nothing, so 1, 128 and 512 combined make 0x80 | 0x8 = 0x88.
    const Case cases[] = {
        {1, 0x80}, {2, 0x2}, {4, 0x4}, {8, 0x8}, {16, 0x10}, {32, 0x40}, {64, 0x20}, {128, 0x8}, {256, 0x1},
        {512 | 1024, 0}, {1 | 128 | 512, 0x88},
    };
    for (const Case &k : cases)
        EXPECT_EQ(zov::web::engineFlagsFromModifiers(k.bits), k.flags) << "bits " << k.bits;
}

TEST_F(Browser, GeometryFromTheOwnerIsRoundedHalvesToEvenAndNoneWithoutOwner)
{
    ZovCefRenderHandler handler(owner);
    struct Case {
        double x, y, w, h;
        juce::Rectangle<int> rounded;
    };
    // Each number is rounded by itself, not as an edge of the rectangle: 0.5 goes to 0, 1.5 to 2,
    // 10.5 to 10 and 20.5 to 20. The second case adds values just off the half, 0.49 and 7.51, and
    // the third negative ones, where -1.5 goes to -2.
    const Case cases[] = {{0.5, 1.5, 10.5, 20.5, {0, 2, 10, 20}}, {2.5, 3.5, 0.49, 7.51, {2, 4, 0, 8}},
                          {-0.5, -1.5, 1.0, 1.0, {0, -2, 1, 1}}};
    for (const Case &k : cases) {
        setView(k.x, k.y, k.w, k.h);
        juce::Rectangle<int> view;
        ASSERT_TRUE(handler.GetViewRect(view));
        EXPECT_EQ(view, k.rounded) << k.x << " " << k.y << " " << k.w << " " << k.h;
    }
    juce::Rectangle<int> root;
    ASSERT_TRUE(handler.GetRootScreenRect(root));
    EXPECT_EQ(root, juce::Rectangle<int>(0, 0, 1280, 1024));
    int sx = 0, sy = 0;
    ASSERT_TRUE(handler.GetScreenPoint(2, 3, sx, sy));
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 104) << "103.5 goes to the even 104, and y is not flipped";

    handler.forgetOwner();
    // The sevens show that a refused question leaves the caller's rectangle as it was, rather than
    // clearing it.
    juce::Rectangle<int> untouched(7, 7, 7, 7);
    EXPECT_FALSE(handler.GetViewRect(untouched));
    EXPECT_EQ(untouched, juce::Rectangle<int>(7, 7, 7, 7));
    sx = sy = 9;
    EXPECT_FALSE(handler.GetScreenPoint(2, 3, sx, sy));
    EXPECT_EQ(sx, 9);
}

TEST_F(Browser, PaintsReachTheOwnerWithPackedRowsAndPopupSizesTheirOwnSelector)
{
    ZovCefRenderHandler handler(owner);
    // A stride wider than the pixels: the owner still reads rows of width x 4 bytes.
    const int w = 8, h = 4, stride = 48;
    // Shared memory takes the place of a host's page buffer: the test writes the pixels through
    // its own mapping and the handler gets the descriptor.
    const int fd = memfd_create("page", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(fd, stride * h), 0);
    auto *bytes = static_cast<unsigned char *>(mmap(nullptr, stride * h, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    // Every pixel carries its own position, x in the lowest byte and y in the next, so the one at
    // 3, 2 reads ff000203. A row starts every 48 bytes although its 8 pixels fill just 32.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t *>(bytes + y * stride)[x] = 0xff000000u | static_cast<uint32_t>(y << 8 | x);
    ASSERT_TRUE(handler.setBuffer(fd, w, h, stride));
    auto rects = CefListValue::Create();
    auto r = CefListValue::Create();
    // Left, top, width and height, appended one after the other because the index is the list's
    // current size.
    for (int i : {3, 2, 4, 2})
        r->SetInt(r->GetSize(), i);
    rects->SetList(0, r);
    // Starts at 6 and is 4 wide, so it ends at 10 in a page of 8. It is dropped, not clipped: the
    // owner hears a count of 1.
    auto outside = CefListValue::Create();
    for (int i : {6, 0, 4, 1})
        outside->SetInt(outside->GetSize(), i);
    rects->SetList(1, outside);
    EXPECT_TRUE(handler.paint(*rects));
    ASSERT_EQ(g_ownerCalls, std::vector<std::string>{"onpaint 0 1 3 2 4 2 8x4 ff000203"});

    g_ownerCalls.clear();
    handler.setCursor(1);
    handler.OnPopupShow(true);
    handler.OnPopupSize({4, 5, 60, 70});
    EXPECT_EQ(g_ownerCalls, (std::vector<std::string>{"oncursorchange hand", "onpopupshow 1", "onpopupsize 4 5 60 70"}));

    g_ownerCalls.clear();
    // From here paint still returns true but the owner hears nothing, neither of the paint nor of
    // the cursor.
    handler.forgetOwner();
    EXPECT_TRUE(handler.paint(*rects)) << "a late paint returns normally";
    handler.setCursor(2);
    EXPECT_TRUE(g_ownerCalls.empty());
    munmap(bytes, stride * h);
}

TEST_F(Browser, AnOwnerForgottenOnAnotherThreadWhilePaintsArriveHearsNoMore)
{
    ZovCefRenderHandler handler(owner);
    const int fd = memfd_create("page", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(fd, 16 * 16 * 4), 0);
    ASSERT_TRUE(handler.setBuffer(fd, 16, 16, 64));
    auto rects = CefListValue::Create();
    auto r = CefListValue::Create();
    for (int i : {0, 0, 16, 16})
        r->SetInt(r->GetSize(), i);
    rects->SetList(0, r);
    std::atomic<bool> forgotten{false};
    g_ownerPaints = 0;
    // Waits for 50 paints before it forgets the owner, so that this falls in the middle of a
    // running stream of paints and not before the first.
    std::thread freer([&] {
        while (g_ownerPaints < 50)
            std::this_thread::yield();
        handler.forgetOwner();
        forgotten = true;
    });
    // The upper limit ends the painting even if the flag is not set.
    for (int i = 0; i < 2000000 && !forgotten; ++i)
        handler.paint(*rects);
    freer.join();
    // Paints run on this thread alone, so none is under way when the count is read. The hundred
    // that follow must leave it unchanged.
    const int atForgetting = g_ownerPaints;
    for (int i = 0; i < 100; ++i)
        handler.paint(*rects);
    EXPECT_GE(atForgetting, 50);
    EXPECT_EQ(g_ownerPaints, atForgetting) << "no paint reached the owner once it was forgotten";
}

TEST_F(Browser, TheOwnersPageIsLoadedAtItsViewSizeAndTakesTheObjectsInput)
{
    auto *browser = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovcefbrowser"), owner));
    ASSERT_NE(browser, nullptr);
    const t_pt at{10.7, 20.2};
    // Input and a resize before there is a page must be dropped, not kept for later: the log is
    // still empty once the first page has been painted.
    tell(browser, "key", static_cast<t_object *>(nullptr), 65L, 0L, 97L);
    tell(browser, "mousedown", static_cast<t_object *>(nullptr), at, 16L);
    tell(browser, "resized");

    // The fake host fills its page with the colour after the #, which makes the first pixel
    // ffff0000 with full alpha.
    tell(browser, "loadurl", gensym("file:///page#ff0000"));
    ASSERT_TRUE(ownerGot("onpaint 0 1 0 0 200 100 200x100 ffff0000")) << "the view rectangle 200.5 x 100.5";
    EXPECT_TRUE(hostLog().empty()) << "nothing went before the first load";

    // Two buttons in one message become two clicks, left (1) and right (3), both with the flags of
    // both buttons: 0x10 | 0x40 = 0x50, logged as 80. The position 10.7, 20.2 is cut to 10 20, not
    // rounded as the view's numbers are.
    tell(browser, "mousedown", static_cast<t_object *>(nullptr), at, 16L | 32L);
    tell(browser, "mouseup", static_cast<t_object *>(nullptr), at, 64L);
    // Tenfold and cut towards zero: -0.05 becomes -0.5 and then 0, and 1.5 becomes 15.
    tell(browser, "mousewheel", static_cast<t_object *>(nullptr), at, 0L, -0.05, 1.5);
    tell(browser, "key", static_cast<t_object *>(nullptr), 65L, 0L, 97L);
    // Modifier 2 maps to flag 0x2, the last number of the logged line. Unlike the key press before
    // it, a release gives one event.
    tell(browser, "keyup", static_cast<t_object *>(nullptr), 65L, 2L, 97L);
    tell(browser, "mouseleave", static_cast<t_object *>(nullptr), at, 0L);
    tell(browser, "focusgained");
    // The focus message went last, so once its line is in the log the earlier ones are there too
    // and the whole log can be compared.
    ASSERT_TRUE(hostLogged("9 true"));
    const std::vector<std::string> expected = {
        "6 1 10 20 1 1 80", "6 1 10 20 3 1 80", // left, then right
        "6 2 10 20 2 1 32",                     // the middle button up
        "7 10 20 0 15 0",                       // -0.5 truncated to 0, 15
        "8 0 97 a 0",       "8 2 97 a 0",       // down, then the character
        "8 1 97 a 2",       "6 3 10 20 1 0 0",  "9 true",
    };
    // Compares the complete log, so an extra event or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(hostLog(), expected);

    setView(0, 0, 300, 150);
    tell(browser, "resized");
    ASSERT_TRUE(ownerGot("onpaint 0 1 0 0 300 150 300x150 ffff0000"));
    // The paint in the new size was waited for first, so the host has had the resize by now; it
    // has to be the last thing sent.
    EXPECT_EQ(hostLog().back(), "4 300 150");

    object_free(browser);
    // Emptied after the object is freed, so what freeing itself caused does not count. The 20
    // turns of 5 ms then give a late paint time to show up.
    g_ownerCalls.clear();
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_TRUE(g_ownerCalls.empty()) << "a freed object's owner hears nothing more";
}

} // namespace

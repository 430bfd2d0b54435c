#include "platform/x11minimised.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace zov::platform::x11 {

namespace {

using GetProperty = juce::X11Symbols::XGetWindowProperty;

/* One reply of the server, kept to be handed out again. */
struct Reply {
    int status = 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    bool hasData = false;
    std::vector<unsigned char> data;
};

using Key = std::tuple<Display *, Window, long, Atom>;

/* The toolkit's own binding, called for every read that is not held. */
GetProperty g_original = nullptr;
Atom g_wmState = 0;
std::atomic<int> g_depth{0};
std::thread::id g_holder;
std::map<Key, Reply> g_replies;
std::atomic<long> g_serverReads{0};

/* Xlib hands format-32 items as longs and 16 as shorts. */
size_t bytesOf(int format, unsigned long items)
{
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    return unit * items;
}

int heldGetProperty(Display *display, Window window, Atom property, long offset, long length, Bool remove,
                    Atom wanted, Atom *type, int *format, unsigned long *items, unsigned long *after,
                    unsigned char **data)
{
    const bool held = g_depth.load(std::memory_order_acquire) > 0 && std::this_thread::get_id() == g_holder &&
                      property == g_wmState && offset == 0 && !remove;
    if (!held)
        return g_original(display, window, property, offset, length, remove, wanted, type, format, items, after,
                          data);
    const Key key{display, window, length, wanted};
    auto found = g_replies.find(key);
    if (found == g_replies.end()) {
        ++g_serverReads;
        Reply r;
        unsigned char *got = nullptr;
        r.status = g_original(display, window, property, offset, length, remove, wanted, &r.type, &r.format,
                              &r.items, &r.after, &got);
        r.hasData = got != nullptr;
        if (got) {
            r.data.assign(got, got + bytesOf(r.format, r.items));
            juce::X11Symbols::getInstance()->xFree(got);
        }
        found = g_replies.emplace(key, std::move(r)).first;
    }
    const Reply &r = found->second;
    *type = r.type;
    *format = r.format;
    *items = r.items;
    *after = r.after;
    *data = nullptr;
    if (r.hasData) {
        /* The caller frees it with XFree, which is free; Xlib ends every reply with a zero. */
        auto *copy = static_cast<unsigned char *>(std::calloc(r.data.size() + 1, 1));
        if (copy && !r.data.empty())
            std::memcpy(copy, r.data.data(), r.data.size());
        *data = copy;
    }
    return r.status;
}

/* Puts the held read in the toolkit's binding, again after the toolkit made its bindings anew
   (its first binding goes with the library it was loaded from). */
bool install()
{
    auto *symbols = juce::X11Symbols::getInstanceWithoutCreating();
    auto *system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (!symbols || !system || !system->getDisplay())
        return false;
    if (symbols->xGetWindowProperty != &heldGetProperty) {
        g_original = symbols->xGetWindowProperty;
        /* The toolkit's own atom: None when no window manager had made WM_STATE at its start,
           and it asks for that property then. */
        g_wmState = system->getAtoms().state;
        symbols->xGetWindowProperty = &heldGetProperty;
    }
    return true;
}

} // namespace

HeldMinimisedAnswers::HeldMinimisedAnswers()
{
    if (g_depth.load() > 0) {
        holding_ = std::this_thread::get_id() == g_holder;
        if (holding_)
            g_depth.fetch_add(1);
        return;
    }
    if (!install())
        return;
    g_holder = std::this_thread::get_id();
    g_depth.store(1, std::memory_order_release);
    holding_ = true;
}

HeldMinimisedAnswers::~HeldMinimisedAnswers()
{
    if (holding_ && g_depth.fetch_sub(1) == 1)
        g_replies.clear();
}

long HeldMinimisedAnswers::serverReads() { return g_serverReads.load(); }

} // namespace zov::platform::x11

/* The system clipboard on the toolkit's, with what the toolkit leaves out on X11: it falls back
   to the PRIMARY selection (whatever was last highlighted anywhere) when CLIPBOARD gives no
   text, and it tells nobody when another program copies. An owner check on CLIPBOARD comes
   first, so an unowned clipboard is empty; other programs' XFixes owner changes raise the
   change count. The toolkit serves at most 1,000,000 bytes to other programs and reads at
   most 400,000 from them: inside one process any size passes. */
#include "editing/systemclip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/x11clipboard.h"

namespace {

namespace x11 = zov::platform::x11clipboard;

std::atomic<bool> g_headless{false};
std::atomic<t_atom_long> g_changeCount{0};
std::atomic<long> g_reads{0};
std::mutex g_localLock;
std::string g_localText; /* guarded by g_localLock: the clipboard without a display */

bool onToolkit() { return !g_headless && x11::available(); }

} // namespace

namespace zov::editing {

void setSystemClipboardHeadless(bool headless) { g_headless = headless; }

std::string systemClipboardText()
{
    ++g_reads;
    if (!onToolkit()) {
        std::lock_guard<std::mutex> hold(g_localLock);
        return g_localText;
    }
    if (!x11::owned())
        return {};
    return juce::SystemClipboard::getTextFromClipboard().toStdString();
}

long systemClipboardReads() { return g_reads.load(); }

} // namespace zov::editing

extern "C" {

t_zov_err systemclip_gettext(t_ptr_uint *length, t_handle text)
{
    const std::string clip = zov::editing::systemClipboardText();
    if (length)
        *length = clip.size();
    if (!text)
        return -1;
    if (sysmem_resizehandle(text, clip.size() + 1))
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(*text, clip.c_str(), clip.size() + 1);
    return 0;
}

t_zov_err systemclip_puttext(const char *text, t_ptr_uint length)
{
    const int bytes = static_cast<int>(std::min<t_ptr_uint>(length, std::numeric_limits<int>::max()));
    const juce::String clip = text ? juce::String::fromUTF8(text, bytes) : juce::String();
    if (onToolkit()) {
        juce::SystemClipboard::copyTextToClipboard(clip);
        x11::noteOwnCopy();
    } else {
        std::lock_guard<std::mutex> hold(g_localLock);
        g_localText = clip.toStdString();
    }
    /* At once: the owner change of this copy arrives later, and a paste before it would see
       what callers cached of the old text. */
    ++g_changeCount;
    return 0;
}

t_zov_err systemclip_getimage(struct _jsurface **)
{
    return -1;
}

t_atom_long systemclip_changenumber(void)
{
    if (!g_headless)
        g_changeCount += x11::takeOwnerChanges();
    return g_changeCount.load();
}

t_zov_err systemclip_clear(void)
{
    return -1;
}

} // extern "C"

/* The system clipboard on the toolkit's. */
#include "editing/systemclip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cstring>

namespace {

std::atomic<t_atom_long> changeCount{0};

}

t_zov_err systemclip_gettext(t_ptr_uint *length, t_handle text)
{
    const juce::String clip = juce::SystemClipboard::getTextFromClipboard();
    const char *utf8 = clip.toRawUTF8();
    const t_ptr_uint size = clip.getNumBytesAsUTF8();
    if (length)
        *length = size;
    if (!text)
        return -1;
    if (sysmem_resizehandle(text, size + 1))
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(*text, utf8, size + 1);
    return 0;
}

t_zov_err systemclip_puttext(const char *text, t_ptr_uint length)
{
    const int bytes = static_cast<int>(std::min<t_ptr_uint>(length, std::numeric_limits<int>::max()));
    juce::SystemClipboard::copyTextToClipboard(text ? juce::String::fromUTF8(text, bytes) : juce::String());
    ++changeCount;
    return 0;
}

t_zov_err systemclip_getimage(struct _jsurface **)
{
    return -1;
}

t_atom_long systemclip_changenumber(void)
{
    return changeCount.load();
}

t_zov_err systemclip_clear(void)
{
    return -1;
}

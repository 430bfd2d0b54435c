/* Both maps are vectors under one lock: start-up files fill them on the main thread, and the
   reader of older patcher texts may look up on a loading thread. Entries are never removed. */

#include "files/fontmap.h"

#include <mutex>

namespace {

std::mutex g_fontmapLock; // guards both maps
std::vector<t_fontmapentry> g_readMap;
std::vector<t_fontmapentry> g_saveMap;

long addToReadMap(t_symbol *font, t_symbol *replacement, long generic)
{
    if (!font || !replacement)
        return 0;
    // Held across both the search and the append, so two threads adding the same font can't each
    // append an entry.
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    for (t_fontmapentry &e : g_readMap) {
        if (fontmap_find(&e, font)) {
            // Only the replacement changes: adding A to B with generic 0, then A to C with generic
            // 1, leaves A to C with generic 0.
            e.f_replacement = replacement;
            return 0;
        }
    }
    g_readMap.push_back({font, replacement, generic});
    return 0;
}

long addToSaveMap(t_symbol *font, t_symbol *replacement, long generic)
{
    // A null symbol is dropped, yet the answer is 0 as for a stored entry, so callers can't tell
    // the two apart.
    if (!font || !replacement)
        return 0;
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    g_saveMap.push_back({font, replacement, generic});
    return 0;
}

} // namespace

extern "C" {

void fontmap_init(void)
{
    // Clearing discards earlier additions, so this has to run before the first one.
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    g_readMap.clear();
    g_saveMap.clear();
}

long fontmap_add(void *, t_symbol *font, t_symbol *replacement)
{
    return addToReadMap(font, replacement, 0);
}

long fontmap_addgeneric(void *, t_symbol *font, t_symbol *replacement)
{
    return addToReadMap(font, replacement, 1);
}

long fontmap_addsave(void *, t_symbol *font, t_symbol *replacement)
{
    return addToSaveMap(font, replacement, 0);
}

long fontmap_addsavegeneric(void *, t_symbol *font, t_symbol *replacement)
{
    return addToSaveMap(font, replacement, 1);
}

// Compares symbol pointers, not text, and takes no lock, so it can be called while the
// non-recursive mutex is held.
long fontmap_find(t_fontmapentry *entry, t_symbol *font)
{
    return entry && entry->f_font == font ? 1 : 0;
}

// Follows one step only: with A to B and B to C stored, A gives B. The mapped flag tells a font
// mapped to itself from one without an entry.
t_symbol *fontmap_getmapping(t_symbol *font, char *mapped)
{
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    for (t_fontmapentry &e : g_readMap) {
        if (fontmap_find(&e, font)) {
            if (mapped)
                *mapped = 1;
            return e.f_replacement;
        }
    }
    if (mapped)
        *mapped = 0;
    return font;
}

} // extern "C"

namespace zov::files {

std::vector<t_fontmapentry> fontReadMap()
{
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    // The copy is made before the lock is released, so callers iterate without it and don't see
    // later additions.
    return g_readMap;
}

std::vector<t_fontmapentry> fontSaveMap()
{
    std::lock_guard<std::mutex> hold(g_fontmapLock);
    return g_saveMap;
}

} // namespace zov::files

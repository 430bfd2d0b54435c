#include "kernel/classicutilities.h"

#include <atomic>
#include <cstdio>

#include "kernel/classicseams.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"

#ifndef ZOV_VERSION
#error "the build passes the program version as ZOV_VERSION"
#endif

namespace {

short g_noWorryMove = 0;
std::atomic<long> g_mainEvents{0};
std::atomic<long> g_otherEvents{0};

} // namespace

namespace zov {

short versionNumber(const char *text)
{
    int major = 0, minor = 0, revision = 0;
    if (text)
        std::sscanf(text, "%d.%d.%d", &major, &minor, &revision);
    // Four bits a number: a larger one would spill into its neighbour (7.0.16 into 7.1.0).
    auto nibble = [](int n) { return n < 0 ? 0 : n > 15 ? 15 : n; };
    return static_cast<short>(nibble(major) << 8 | nibble(minor) << 4 | nibble(revision));
}

const char *programVersion() { return ZOV_VERSION; }

} // namespace zov

extern "C" {

long lockout_set(long) { return 0; }

short defvolume(void) { return zov::classicSeams().defaultPath(); }

short *wind_noworrymove(short flag)
{
    g_noWorryMove = flag;
    return &g_noWorryMove;
}

short zovversion(void)
{
    static const short version = zov::versionNumber(zov::programVersion());
    return version;
}

void evnum_incr(void)
{
    if (systhread_ismainthread())
        ++g_mainEvents;
    else
        ++g_otherEvents;
    // The timer thread's poll and the main queue both clear it, often at once: an atomic store
    // keeps two writers of the same null from racing.
    static t_symbol *const empty = gensym("");
    __atomic_store_n(&empty->s_thing, nullptr, __ATOMIC_RELAXED);
}

long evnum_get(void) { return systhread_ismainthread() ? g_mainEvents.load() : g_otherEvents.load(); }

short growhandle(t_handle h, long size)
{
    if (!h || size < 0)
        return -1;
    return sysmem_resizehandle(h, static_cast<t_ptr_uint>(size)) == 0 ? 0 : -1;
}

t_handle newhandle(long size) { return size < 0 ? nullptr : sysmem_newhandle(static_cast<t_ptr_uint>(size)); }

void disposhandle(t_handle h) { sysmem_freehandle(h); }

} // extern "C"

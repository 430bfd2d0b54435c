/* The output path allocates nothing: 100,000 ticks with automation and Bipolar modulation
   ramps, each handing a value to the owner. Allocations are counted on this thread only:
   through the sanitizer's hooks in sanitizer builds, else by standing in for malloc. */
#include <cstddef>

#include "object/atomaccessors.h"
#include "object/objects.h"
#include "paramtest.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOV_COUNT_WITH_SANITIZER_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, std::size_t),
                                                          void (*free_hook)(const volatile void *));
#endif

namespace {

__attribute__((tls_model("initial-exec"))) thread_local bool t_counting = false;
__attribute__((tls_model("initial-exec"))) thread_local long t_allocations = 0;

void noteAllocation()
{
    if (t_counting)
        ++t_allocations;
}

} // namespace

#ifdef ZOV_COUNT_WITH_SANITIZER_HOOKS
namespace {
void mallocHook(const volatile void *, std::size_t) { noteAllocation(); }
void freeHook(const volatile void *) {}
const int g_hooked = __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook);
} // namespace
#else
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}
}
#endif

namespace zovtest {
namespace {

class ParamAllocation : public ParamTest {};

TEST_F(ParamAllocation, TicksWithOutputsAllocateNothing)
{
    TestOwner *o = loadedOwner(patcher(), "sweep");
    t_param_object *p = o->param;
    p->speedlim = 0;
    t_atom mode = zov::longAtom(PARAM_MOD_BIPOLAR);
    object_attr_setvalueof(p, gensym("parameter_modmode"), 1, &mode);
    const long before = setCount(o);
    param_object_tick(p, 1, 1); // anything made once on first use is made here
    t_counting = true;
    t_allocations = 0;
    for (long i = 0; i < 100000; ++i) {
        const double now = 2.0 + static_cast<double>(i);
        if (i % 100 == 0) {
            p->autostep = 0.5;
            p->autotime = now - 1;
            p->autorest = 100;
            p->modstep = 0.01;
            p->modtime = now - 1;
            p->modrest = 100;
        }
        param_object_tick(p, 0, now);
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(setCount(o), before + 1 + 100000);
}

} // namespace
} // namespace zovtest

/* Counts the allocations made on this thread while t_counting is set: through the sanitizer's
   hooks in sanitizer builds, else by standing in for malloc. It defines malloc, so include it
   in one file of a test program only. */
#ifndef ZOV_TESTS_ALLOCATIONCOUNT_H
#define ZOV_TESTS_ALLOCATIONCOUNT_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOV_COUNT_WITH_SANITIZER_HOOKS 1
/* The sanitizer runtime's hook call (its header is not installed here). */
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

#endif

/* The program's operator new and delete: the C library's blocks, counted for a CountedNews
   on the allocating thread. Every form without an alignment is replaced, so that a block one
   of them makes is freed by the same library whichever of them frees it (sanitizers check
   that); the aligned forms keep their own pairing. */
#include "countednew.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long *t_count = nullptr;

void *allocate(std::size_t bytes) noexcept
{
    if (t_count)
        ++*t_count;
    return std::malloc(bytes ? bytes : 1);
}

void *allocateOrThrow(std::size_t bytes)
{
    if (void *block = allocate(bytes))
        return block;
    throw std::bad_alloc();
}

} // namespace

namespace zovtest {

CountedNews::CountedNews() : outer_(t_count) { t_count = &count_; }

CountedNews::~CountedNews() { t_count = outer_; }

} // namespace zovtest

void *operator new(std::size_t bytes) { return allocateOrThrow(bytes); }
void *operator new[](std::size_t bytes) { return allocateOrThrow(bytes); }
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept { return allocate(bytes); }
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept { return allocate(bytes); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

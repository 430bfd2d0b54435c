/* Tagged blocks and the kernel's handle functions.

   Tagged blocks larger than the small-block heap's come from the C library's heap, whose
   settings are the whole process's, libraries included. One is changed: the trim threshold
   (below). A 16 MB top pad and a 4 MB mapping threshold were measured too and are not set: the
   pad raised resident memory by half at start, the mapping threshold gained nothing. */
#include "kernel/memory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/console.h"
#include "kernel/smallblocks.h"
#include "platform/handles.h"

namespace {

namespace platform = zov::platform;

/* With glibc's default threshold (128 KB) every burst of frees that leaves that much free at the
   top of the heap gives it back to the system, and the next burst takes it again: a system call
   and a page fault per page. Keeping up to 64 MB made 1,000 blocks of 128 bytes taken from and
   given back to the C library 29% faster, and a document of them 26% (Release, 20 interleaved
   rounds), with the program's own heaps, JSON reading, patcher loading and the resident memory
   after closing a 10,000-box patcher unchanged (within 2%): those keep what they free anyway.
   Setting it also ends glibc's own tuning of the size from which blocks are mapped one by one,
   which the same runs include. */
constexpr int kTrimThreshold = 64 << 20;

[[maybe_unused]] const bool g_trimThresholdSet = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;

/* The two words in front of every tagged block. The tag lets sysmem_freeptr refuse pointers
   that did not come from sysmem_newptr, and a block already released. */
struct BlockHeader {
    uint64_t size; /* the size asked for, not rounded */
    uint64_t tag;
};
static_assert(sizeof(BlockHeader) == 16, "a tagged block is padded by 16 bytes only");

constexpr uint64_t kInUseTag = 0x4C415247; /* 'LARG' */

/* Larger requests are refused before they reach the allocator: the header would wrap the
   size, and some checked builds abort on such requests instead of answering null. */
constexpr t_ptr_uint kLargestBlock = PTRDIFF_MAX - sizeof(BlockHeader);

/* The largest request served by the small-block heap. */
constexpr t_ptr_uint kLargestSmall = zov::smallblocks::kLargestBlock - sizeof(BlockHeader);

BlockHeader *headerOf(void *ptr) { return static_cast<BlockHeader *>(ptr) - 1; }

bool isInUse(void *ptr) { return ptr && headerOf(ptr)->tag == kInUseTag; }

/* Size recorded for a block, 0 for null or a pointer without the in-use tag. */
t_ptr_uint recordedSize(void *ptr) { return isInUse(ptr) ? headerOf(ptr)->size : 0; }

char *resizeBlock(void *ptr, t_ptr_uint newsize, bool clearGrowth)
{
    t_ptr_uint oldsize = recordedSize(ptr);
    char *fresh = sysmem_newptr(newsize);
    if (fresh) {
        t_ptr_uint kept = oldsize < newsize ? oldsize : newsize;
        if (kept)
            std::memcpy(fresh, ptr, kept);
        if (clearGrowth && newsize > oldsize)
            std::memset(fresh + oldsize, 0, newsize - oldsize);
    }
    sysmem_freeptr(ptr);
    return fresh;
}

/* Reports a size the platform did not give as asked; the handle is still the caller's. */
void checkHandleSize(const char *operation, t_handle handle, t_ptr_uint requested)
{
    t_ptr_uint obtained = platform::handleSize(handle);
    if (obtained != requested)
        cpost("%s: allocsize %lld is not equal to requested size %lld", operation,
              static_cast<long long>(obtained), static_cast<long long>(requested));
}

/* Grows a handle by extra bytes; a total that does not fit in a size is refused as the
   platform would refuse it. */
short growHandle(t_handle handle, t_ptr_uint oldsize, t_ptr_uint extra)
{
    if (extra > SIZE_MAX - oldsize)
        return platform::kMemoryFull;
    return sysmem_resizehandle(handle, oldsize + extra);
}

} // namespace

extern "C" {

char *sysmem_newptr(t_ptr_uint size) { return sysmem_newptr_imp(size); }

char *sysmem_newptr_imp(t_ptr_uint size)
{
    if (size == 0)
        return nullptr;
    void *raw = size <= kLargestSmall ? zov::smallblocks::take(size + sizeof(BlockHeader)) : nullptr;
    if (!raw && size <= kLargestBlock)
        raw = std::malloc(size + sizeof(BlockHeader));
    if (!raw) {
        cpost("sysmem_newptr: unable to allocate block of size %lld!", static_cast<long long>(size));
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = size;
    header->tag = kInUseTag;
    return reinterpret_cast<char *>(header + 1);
}

char *sysmem_newptrclear(t_ptr_uint size)
{
    char *ptr = sysmem_newptr(size);
    if (ptr)
        std::memset(ptr, 0, size);
    return ptr;
}

t_ptr_uint sysmem_ptrsize(void *ptr) { return recordedSize(ptr); }

char *sysmem_resizeptr(void *ptr, t_ptr_uint newsize) { return resizeBlock(ptr, newsize, false); }

char *sysmem_resizeptrclear(void *ptr, t_ptr_uint newsize) { return resizeBlock(ptr, newsize, true); }

void sysmem_freeptr(void *ptr) { sysmem_freeptr_imp(ptr); }

void sysmem_freeptr_imp(void *ptr)
{
    if (!ptr)
        return;
    if (!isInUse(ptr)) {
        cpost("sysmem_freeptr: trying to free bad ptr %p", ptr);
        return;
    }
    BlockHeader *header = headerOf(ptr);
    header->tag = 0;
    if (!zov::smallblocks::owns(header))
        std::free(header);
    else if (header->size <= kLargestSmall) /* else a header overwritten by its caller: kept */
        zov::smallblocks::give(header, header->size + sizeof(BlockHeader));
}

void sysmem_copyptr(const void *src, void *dst, t_ptr_uint bytes)
{
    if (src && dst && bytes)
        std::memmove(dst, src, bytes);
}

t_handle sysmem_newhandle(t_ptr_uint size)
{
    t_handle handle = platform::newHandle(size);
    checkHandleSize("sysmem_newhandle", handle, size);
    return handle;
}

t_handle sysmem_newhandleclear(t_ptr_uint size)
{
    t_handle handle = sysmem_newhandle(size);
    if (handle) {
        platform::lockHandle(handle);
        std::memset(*handle, 0, platform::handleSize(handle));
        platform::unlockHandle(handle);
    }
    return handle;
}

long sysmem_lockhandle(t_handle handle, long lock)
{
    long previous = platform::handleState(handle) & platform::kHandleLocked;
    if (lock)
        platform::lockHandle(handle);
    else
        platform::unlockHandle(handle);
    return previous;
}

short sysmem_resizehandle(t_handle handle, t_ptr_uint newsize)
{
    platform::setHandleSize(handle, newsize);
    short result = platform::lastMemoryError();
    checkHandleSize("sysmem_resizehandle", handle, newsize);
    return result;
}

t_ptr_uint sysmem_handlesize(t_handle handle) { return platform::handleSize(handle); }

void sysmem_freehandle(t_handle handle) { platform::disposeHandle(handle); }

void sysmem_hlock(t_handle handle) { platform::lockHandle(handle); }

void sysmem_hunlock(t_handle handle) { platform::unlockHandle(handle); }

long sysmem_ptrandhand(void *ptr, t_handle handle, t_ptr_uint size)
{
    if (!ptr || !handle || size == 0)
        return -1;
    t_ptr_uint oldsize = platform::handleSize(handle);
    if (short err = growHandle(handle, oldsize, size))
        return err;
    std::memcpy(*handle + oldsize, ptr, size);
    return 0;
}

long sysmem_ptrbeforehand(void *ptr, t_handle handle, t_ptr_uint size)
{
    if (!ptr || !handle || size == 0)
        return -1;
    t_ptr_uint oldsize = platform::handleSize(handle);
    if (short err = growHandle(handle, oldsize, size))
        return err;
    std::memmove(*handle + size, *handle, oldsize);
    std::memcpy(*handle, ptr, size);
    return 0;
}

long sysmem_appendtextptrtohand(const char *text, t_handle handle)
{
    if (!text || !handle)
        return -1;
    t_ptr_uint oldsize = platform::handleSize(handle);
    /* Write over a terminator already there, so the handle keeps exactly one. */
    t_ptr_uint start = oldsize > 0 && (*handle)[oldsize - 1] == '\0' ? oldsize - 1 : oldsize;
    t_ptr_uint bytes = std::strlen(text) + 1;
    if (short err = growHandle(handle, start, bytes))
        return err;
    std::memcpy(*handle + start, text, bytes);
    return 0;
}

long sysmem_nullterminatehandle(t_handle handle)
{
    if (!handle)
        return -1;
    t_ptr_uint size = platform::handleSize(handle);
    if (size > 0 && (*handle)[size - 1] == '\0')
        return 0;
    if (short err = growHandle(handle, size, 1))
        return err;
    (*handle)[size] = '\0';
    return 0;
}

char *getbytes(t_ptr_uint size) { return sysmem_newptr(size); }

void freebytes(void *ptr, t_ptr_uint) { sysmem_freeptr(ptr); }

} // extern "C"

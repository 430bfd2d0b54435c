#include "platform/handles.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace zov::platform {
namespace {

/* The master pointer comes first, so that a handle (the address of the master pointer) is
   also the address of its record. */
struct HandleRecord {
    char *block;
    std::size_t size;
    unsigned char state;
};

thread_local short t_lastError = kMemoryNoError;

HandleRecord *recordOf(Handle h) { return reinterpret_cast<HandleRecord *>(h); }

/* Larger sizes are refused before they reach the allocator, which some checked builds abort on. */
constexpr std::size_t kLargestBlock = PTRDIFF_MAX;

/* malloc(0) may answer null; a block of at least one byte keeps *h valid for empty handles. */
std::size_t blockBytes(std::size_t size) { return size == 0 ? 1 : size; }

bool requireHandle(Handle h)
{
    t_lastError = h ? kMemoryNoError : kMemoryNullHandle;
    return h != nullptr;
}

} // namespace

Handle newHandle(std::size_t size)
{
    if (size > kLargestBlock) {
        t_lastError = kMemoryFull;
        return nullptr;
    }
    auto *record = new (std::nothrow) HandleRecord{nullptr, size, 0};
    if (record)
        record->block = static_cast<char *>(std::malloc(blockBytes(size)));
    if (!record || !record->block) {
        delete record;
        t_lastError = kMemoryFull;
        return nullptr;
    }
    t_lastError = kMemoryNoError;
    return &record->block;
}

bool setHandleSize(Handle h, std::size_t size)
{
    if (!requireHandle(h))
        return false;
    if (size > kLargestBlock) {
        t_lastError = kMemoryFull;
        return false;
    }
    HandleRecord *record = recordOf(h);
    auto *block = static_cast<char *>(std::realloc(record->block, blockBytes(size)));
    if (!block) {
        t_lastError = kMemoryFull;
        return false;
    }
    record->block = block;
    record->size = size;
    return true;
}

std::size_t handleSize(Handle h)
{
    return requireHandle(h) ? recordOf(h)->size : 0;
}

unsigned char handleState(Handle h)
{
    return requireHandle(h) ? recordOf(h)->state : 0;
}

void lockHandle(Handle h)
{
    if (requireHandle(h))
        recordOf(h)->state |= kHandleLocked;
}

void unlockHandle(Handle h)
{
    if (requireHandle(h))
        recordOf(h)->state &= static_cast<unsigned char>(~kHandleLocked);
}

void disposeHandle(Handle h)
{
    if (!requireHandle(h))
        return;
    HandleRecord *record = recordOf(h);
    std::free(record->block);
    delete record;
}

short lastMemoryError() { return t_lastError; }

} // namespace zov::platform

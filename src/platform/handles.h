/* Relocatable memory handles, in place of the platform memory manager that external code and
   the kernel's handle functions expect: a handle is a pointer to a master pointer, and code
   reaches the block as *h. The manager never compacts, so a block moves only when it is
   resized; the lock state is kept for callers that ask for it but pins nothing. */
#ifndef ZOV_PLATFORM_HANDLES_H
#define ZOV_PLATFORM_HANDLES_H

#include <cstddef>

namespace zov::platform {

using Handle = char **;

/* Results of lastMemoryError(), the platform's codes. */
enum : short {
    kMemoryNoError = 0,
    kMemoryFull = -108,  /* the system allocator refused */
    kMemoryNullHandle = -109
};

/* Bit of handleState() that says the handle is locked. */
constexpr unsigned char kHandleLocked = 0x80;

/* A new unlocked handle of size bytes (contents undefined), or null. A handle of 0 bytes
   still has a master pointer that is not null. */
Handle newHandle(std::size_t size);
/* Resizes, keeping the first min(old, new) bytes; the block may move. False on failure, the
   handle then unchanged. */
bool setHandleSize(Handle h, std::size_t size);
/* The size in bytes; 0 for null. */
std::size_t handleSize(Handle h);
/* kHandleLocked when locked, else 0; 0 for null. */
unsigned char handleState(Handle h);
void lockHandle(Handle h);
void unlockHandle(Handle h);
/* Releases the block and the handle; null does nothing. */
void disposeHandle(Handle h);
/* The result of the calling thread's last handle operation. */
short lastMemoryError();

} // namespace zov::platform

#endif

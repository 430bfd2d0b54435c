/* POSIX shared memory: an object in the shared-memory file system, sized and mapped whole. */
#include "kernel/sysshmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "kernel/console.h"
#include "kernel/sysipcname.h"

struct _sysshmem {
    uint64_t size;
    void *address;
    int fd;
};

namespace {

constexpr mode_t kBlockMode = 0600;
constexpr const char *kSharedMemoryFolder = "/dev/shm";

/* A block larger than the whole shared-memory file system can never be filled, however the
   kernel would let a sparse object of that size be made. */
bool fitsSharedMemory(t_ptr_uint size)
{
    struct statvfs space;
    if (statvfs(kSharedMemoryFolder, &space) != 0)
        return size <= static_cast<t_ptr_uint>(INT64_MAX);
    return size <= static_cast<t_ptr_uint>(space.f_blocks) * space.f_frsize;
}

void reportFailure(const char *what, const std::string &name)
{
    object_error(nullptr, "sysshmem_alloc: %s %s: %s", what, name.c_str(), std::strerror(errno));
}

/* Makes the block afresh: 0600, O_EXCL after removing the name, so that a block of another
   user is refused rather than reused. The descriptor, or -1 with nothing left behind. */
int createBlock(const std::string &name, t_ptr_uint size)
{
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, kBlockMode);
    if (fd < 0) {
        reportFailure("cannot make", name);
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        reportFailure("cannot size", name);
        close(fd);
        shm_unlink(name.c_str());
        return -1;
    }
    return fd;
}

/* Opens the existing block and reads its size; -1 for a missing or empty one. */
int openBlock(const std::string &name, bool readonly, t_ptr_uint &size)
{
    int fd = shm_open(name.c_str(), readonly ? O_RDONLY : O_RDWR, 0);
    if (fd < 0) {
        reportFailure("cannot open", name);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        object_error(nullptr, "sysshmem_alloc: %s is empty", name.c_str());
        close(fd);
        return -1;
    }
    size = static_cast<t_ptr_uint>(info.st_size);
    return fd;
}

} // namespace

extern "C" {

t_zov_err sysshmem_alloc(t_sysshmem *x, const char *name, t_ptr_uint size, long readonly)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    *x = nullptr;
    std::optional<std::string> systemName = zov::ipcObjectName(name);
    if (!systemName) {
        object_error(nullptr, "sysshmem_alloc: bad block name %s", name ? name : "(null)");
        return ZOV_ERR_GENERIC;
    }
    bool creating = size != 0;
    if (creating && !fitsSharedMemory(size)) {
        object_error(nullptr, "sysshmem_alloc: %s: %llu bytes exceed the shared-memory space",
                     systemName->c_str(), static_cast<unsigned long long>(size));
        return ZOV_ERR_GENERIC;
    }
    int fd = creating ? createBlock(*systemName, size) : openBlock(*systemName, readonly != 0, size);
    if (fd < 0)
        return ZOV_ERR_GENERIC;

    int protection = readonly ? PROT_READ : PROT_READ | PROT_WRITE;
    void *address = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    auto *block = address == MAP_FAILED ? nullptr : new (std::nothrow) _sysshmem{size, address, fd};
    if (!block) {
        reportFailure("cannot map", *systemName);
        if (address != MAP_FAILED)
            munmap(address, size);
        close(fd);
        if (creating)
            shm_unlink(systemName->c_str());
        return ZOV_ERR_GENERIC;
    }
    *x = block;
    return ZOV_ERR_NONE;
}

t_zov_err sysshmem_open(t_sysshmem *x, const char *name, long readonly)
{
    return sysshmem_alloc(x, name, 0, readonly);
}

t_zov_err sysshmem_close(t_sysshmem x)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    bool unmapped = munmap(x->address, x->size) == 0;
    bool closed = close(x->fd) == 0;
    delete x;
    return unmapped && closed ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_ptr_uint sysshmem_getsize(t_sysshmem x)
{
    return x ? static_cast<t_ptr_uint>(x->size) : 0;
}

void *sysshmem_getptr(t_sysshmem x)
{
    return x ? x->address : nullptr;
}

} // extern "C"

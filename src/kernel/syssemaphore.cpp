/* POSIX named semaphores. */
#include "kernel/syssemaphore.h"

#include <fcntl.h>
#include <limits.h>
#include <semaphore.h>

#include <cerrno>
#include <cstring>

#include "kernel/console.h"
#include "kernel/sysipcname.h"

namespace {

/* Owner only: a semaphore of another user is never opened or replaced by accident. */
constexpr mode_t kSemaphoreMode = 0600;

sem_t *asSemaphore(t_syssem x)
{
    return static_cast<sem_t *>(x);
}

} // namespace

extern "C" {

t_zov_err syssem_create(t_syssem *x, const char *name, long, long value)
{
    // Passing value twice is harmless, since syssem_new ignores its fourth argument; any semaphore
    // already under that name is replaced, not joined.
    return syssem_new(x, name, 1, value, value);
}

t_zov_err syssem_new(t_syssem *x, const char *name, long create, long, long value)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    *x = nullptr;
    std::optional<std::string> systemName = zov::ipcObjectName(name);
    if (!systemName) {
        object_error(nullptr, "syssem_new: bad semaphore name %s", name ? name : "(null)");
        return ZOV_ERR_GENERIC;
    }
    sem_t *made;
    if (create) {
        // Checked while value is still a long: the cast to unsigned below would turn -1 into
        // 4294967295.
        if (value < 0 || value > SEM_VALUE_MAX) {
            object_error(nullptr, "syssem_new: bad initial value %ld", value);
            return ZOV_ERR_GENERIC;
        }
        // Removing first lets a new semaphore replace a stale one of the same name; O_EXCL
        // then refuses one that another user made again in between.
        sem_unlink(systemName->c_str());
        made = sem_open(systemName->c_str(), O_CREAT | O_EXCL, kSemaphoreMode, static_cast<unsigned>(value));
    } else {
        // Without O_CREAT a missing name is an error, so opening never makes a semaphore.
        made = sem_open(systemName->c_str(), 0);
    }
    // sem_open signals failure with SEM_FAILED, not null; *x keeps the null stored above.
    if (made == SEM_FAILED) {
        object_error(nullptr, "syssem_new: %s: %s", systemName->c_str(), std::strerror(errno));
        return ZOV_ERR_GENERIC;
    }
    *x = made;
    return ZOV_ERR_NONE;
}

t_zov_err syssem_open(t_syssem *x, const char *name, long)
{
    return syssem_new(x, name, 0, 0, 0);
}

t_zov_err syssem_close(t_syssem x)
{
    // Closing null succeeds, whereas wait, trywait and post reject it.
    if (!x)
        return ZOV_ERR_NONE;
    // Ends only this process's use of the semaphore; the name and its count stay until something
    // unlinks them.
    return sem_close(asSemaphore(x)) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err syssem_wait(t_syssem x)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    int result;
    // A signal handler can interrupt sem_wait before it takes a count, so EINTR means wait again,
    // not failure.
    do
        result = sem_wait(asSemaphore(x));
    while (result == -1 && errno == EINTR);
    return result == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err syssem_trywait(t_syssem x)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    // A count of zero gives the same error code as a real failure.
    return sem_trywait(asSemaphore(x)) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err syssem_post(t_syssem x)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    // Fails when the count is already at SEM_VALUE_MAX.
    return sem_post(asSemaphore(x)) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

} // extern "C"

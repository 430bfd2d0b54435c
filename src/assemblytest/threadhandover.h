/* Qt is not built with the thread sanitizer: it passes an object to another thread (moveToThread
   and the events that follow it) under futexes the sanitizer cannot see, so what one thread
   built reads as raced when the other uses it. Where the tester hands an object to a thread of
   its own, handOver (on the giving thread, once it is done with the object) and takeOver (on the
   receiving thread, before the object is touched: in its event()) tell the sanitizer the order
   Qt gives. In any other build they are nothing. */
#ifndef RUVO_THREADHANDOVER_H
#define RUVO_THREADHANDOVER_H

#if defined(__SANITIZE_THREAD__)
#define RUVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RUVO_THREAD_SANITIZER 1
#endif
#endif

#ifdef RUVO_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

class QObject;
class QThread;

/* Moves object to thread for good: the object is deleted there when the thread finishes, and
   (in the thread build) the thread takes the object over at once. The object's event() must
   call takeOver. */
void moveToWorkerThread(QObject *object, QThread *thread);

inline void handOver([[maybe_unused]] const void *object)
{
#ifdef RUVO_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(object));
#endif
}

inline void takeOver([[maybe_unused]] const void *object)
{
#ifdef RUVO_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(object));
#endif
}

#endif

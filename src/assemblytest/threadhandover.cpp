#include "threadhandover.h"

#include <QThread>

void moveToWorkerThread(QObject *object, QThread *thread)
{
    // Connected by name: Qt keeps the connection in its own memory, where a connection to the
    // member function would leave a slot object of ours for the finishing thread to call and
    // free, out of the thread sanitizer's sight of Qt's locks.
    QObject::connect(thread, SIGNAL(finished()), object, SLOT(deleteLater()));
#ifdef RUVO_THREAD_SANITIZER
    // An object without timers gets no event in its thread before the thread finishes, yet the
    // finished signal reads it there: an empty call, posted before the move and moved with the
    // object, makes its thread take it over first.
    QMetaObject::invokeMethod(object, [] {}, Qt::QueuedConnection);
#endif
    handOver(object);
    object->moveToThread(thread);
    // The move itself reads the object on this thread (Qt asks it for its meta-object to queue
    // the re-registration of its timers): handed over again for what the thread does after,
    // its deleting the object included.
    handOver(object);
}

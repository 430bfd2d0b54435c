/* The object system started once, as the program starts it, with the console's echo off: for the
   benchmarks of object classes. */
#ifndef ZOV_BENCH_BENCHOBJECTS_H
#define ZOV_BENCH_BENCHOBJECTS_H

#include <mutex>

#include "kernel/consolesink.h"
#include "messaging/messagingstartup.h"
#include "objects/classicobjects.h"
#include "time/timestartup.h"

namespace zovbench {

inline void startObjectSystem()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::ConsoleSink::instance().setEcho(false);
        zov::messaging::startup();
        zov::objects::startup();
        zov::time::startScheduling();
    });
}

} // namespace zovbench

#endif

#include "platform/systemlog.h"

#include <syslog.h>

#include <atomic>
#include <mutex>

namespace zov::platform {

namespace {

/* Opened once with our name: left to itself, syslog would name entries after the executable
   file, which tests and benchmarks copy under other names. */
void toSyslog(const char *text)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Zov", 0, LOG_USER); });
    syslog(LOG_USER | LOG_DEBUG, "%s", text);
}

std::atomic<SystemLogWriter> g_writer{&toSyslog};

} // namespace

void writeSystemLog(const char *text) { g_writer.load(std::memory_order_acquire)(text); }

void setSystemLogWriter(SystemLogWriter writer)
{
    g_writer.store(writer ? writer : &toSyslog, std::memory_order_release);
}

} // namespace zov::platform

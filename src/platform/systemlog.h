/* The system log, standing in for the platform's debug log that the kernel's debug output
   (cpost) writes to: syslog entries of the user facility at debug priority, under the name
   "Zov". */
#ifndef ZOV_PLATFORM_SYSTEMLOG_H
#define ZOV_PLATFORM_SYSTEMLOG_H

namespace zov::platform {

/* Writes the text as one entry. Any thread. */
void writeSystemLog(const char *text);

/* Where entries go instead of syslog, for tests; null restores syslog. */
using SystemLogWriter = void (*)(const char *text);
void setSystemLogWriter(SystemLogWriter writer);

} // namespace zov::platform

#endif

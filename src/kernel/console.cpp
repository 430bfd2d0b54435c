#include "kernel/console.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/atomtext.h"
#include "kernel/strings.h"

namespace {

/* Each call formats on its own stack, so posting needs no lock until the console's. */
constexpr std::size_t postBufferSize = 2048;
/* Room for a full line plus the line feed the system log gets. */
constexpr std::size_t mirrorBufferSize = 2050;
constexpr long postFlags = 7;

std::atomic<t_atom_long> errorCount{0};

__attribute__((format(printf, 3, 0))) void postFormatted(t_object *x, long kind, const char *fmt, va_list args)
{
    char text[postBufferSize];
    vsnprintf_zero(text, sizeof text, fmt, args);
    object_poststring(x, kind, postFlags, text);
}

void reportError(t_object *x, const char *text)
{
    object_poststring(x, CONSOLE_ERROR, postFlags, text);
    error_dispatch(x, text);
    errorCount.fetch_add(1, std::memory_order_relaxed);
}

/* Written straight to the log rather than through cpost, whose 2048-byte buffer would cut
   the line feed off a full-length line. */
void mirrorToSystemLog(const char *text)
{
    /* An installed console mirrors every line it takes, so each line reaches the log once. */
    if (!zov::app::mirrorToConsole() || zov::consoleEntryInstalled())
        return;
    char line[mirrorBufferSize];
    std::size_t length = strnlen(text, sizeof line - 2);
    std::memcpy(line, text, length);
    line[length] = '\n';
    line[length + 1] = '\0';
    cocoa_utils_outputdebugstring(line);
}

} // namespace

extern "C" {

void object_post(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postFormatted(x, CONSOLE_POST, fmt, args);
    va_end(args);
}

void object_error(t_object *x, const char *fmt, ...)
{
    char text[postBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    reportError(x, text);
}

void object_warn(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postFormatted(x, CONSOLE_WARNING, fmt, args);
    va_end(args);
}

void object_bug(t_object *x, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postFormatted(x, CONSOLE_BUG, fmt, args);
    va_end(args);
}

/* The patcher is the box's own, or that of the box the object keeps under "#B". */
void object_error_obtrusive(t_object *x, const char *fmt, ...)
{
    t_object *patcher = jbox_get_patcher(x);
    if (!patcher && x) {
        auto storedBox = zov::app::patcherServices().storedBox;
        if (t_object *box = storedBox ? storedBox(x) : nullptr)
            patcher = jbox_get_patcher(box);
    }
    char text[postBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    if (patcher)
        zov::app::reportInPatcher(patcher, x, text, nullptr, 0);
    else
        reportError(x, text);
}

void post(const char *fmt, ...)
{
    char text[postBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    object_poststring(nullptr, CONSOLE_POST, postFlags, text);
    mirrorToSystemLog(text);
}

void error(const char *fmt, ...)
{
    char text[postBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    reportError(nullptr, text);
    mirrorToSystemLog(text);
}

void warn(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postFormatted(nullptr, CONSOLE_WARNING, fmt, args);
    va_end(args);
}

void bug(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postFormatted(nullptr, CONSOLE_BUG, fmt, args);
    va_end(args);
}

void cpost(const char *fmt, ...)
{
    char text[postBufferSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf_zero(text, sizeof text, fmt, args);
    va_end(args);
    cocoa_utils_outputdebugstring(text);
}

void poststring(const char *s)
{
    post("%s", s ? s : "");
}

void postatom(const t_atom *atom)
{
    auto text = std::make_unique<char[]>(ATOMTEXT_WORK_SIZE);
    text[0] = '\0';
    appendatom(atom, text.get());
    if (text[0])
        post("%s", text.get());
}

void postlong(t_atom_long v)
{
    post("%lld", static_cast<long long>(v));
}

/* An empty line: the console drops the line feed and keeps the line. */
void xsetpost(void)
{
    post("%s", "\n");
}

void post_displayrecent(void)
{
    bug("post_displayrecent: deprecated and no longer supported");
}

t_atom_long errorcount_get(void)
{
    return errorCount.load(std::memory_order_relaxed);
}

void errorcount_set(t_atom_long value)
{
    errorCount.store(value, std::memory_order_relaxed);
}

void post_init(void)
{
}

void post_show(void)
{
    jzovwindow_show();
}

void post_shownew(void)
{
    jzovwindow_show();
}

void post_mayshow(void)
{
    if (zov::app::consoleVisible())
        jzovwindow_show();
}

} // extern "C"

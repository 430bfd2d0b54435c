/* The console's pending lines. Every posted line lands here, from any thread, until the
   console window takes it on the main thread. Until a console is attached the lines stay here
   for take() and are echoed to standard error, so that a headless run still shows them. */
#ifndef ZOV_KERNEL_CONSOLESINK_H
#define ZOV_KERNEL_CONSOLESINK_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace zov {

struct ConsoleLine {
    t_object *object = nullptr; /* the posting object, or null; never dereferenced here */
    t_symbol *name = nullptr;   /* the name shown for the object, or null for none */
    long kind = 0;              /* 0 post, 1 error, 2 warning, 3 bug */
    long flags = 0;
    std::string text;
};

class ConsoleSink {
public:
    static constexpr std::size_t capacity = 10000;

    /* The object system answers an object's console name ("postname", else its class name). */
    using NameLookup = t_symbol *(*)(t_object *x);
    /* Called after each accepted line, outside the sink's lock, so the console can ask for a
       drain on the main thread. */
    using Wake = void (*)(void *context);

    struct Batch {
        std::vector<ConsoleLine> lines; /* oldest first */
        bool overflowed = false;        /* lines were dropped since the last take */
    };

    static ConsoleSink &instance();

    void accept(t_object *x, long kind, long flags, const char *text);
    Batch take();
    void clear();

    void setEcho(bool on);
    void setNameLookup(NameLookup lookup);
    /* Attach and detach happen on the main thread, when the console window is made and
       destroyed; while attached, nothing is echoed. */
    void attach(Wake wake, void *context);
    void detach();

private:
    ConsoleSink() = default;

    std::mutex lock_; /* guards lines_, overflowed_, wake_, wakeContext_ */
    std::vector<ConsoleLine> lines_;
    bool overflowed_ = false;
    Wake wake_ = nullptr;
    void *wakeContext_ = nullptr;

    std::atomic<bool> echo_{true};
    std::atomic<NameLookup> nameLookup_{nullptr};
};

/* The application's console, once it takes posts over from the sink: object_poststring and
   object_consolepurge go to it while it is installed. Installed on the main thread before
   other threads post; the sink stays for tests and for runs without the application. */
struct ConsoleEntry {
    void (*post)(t_object *x, long kind, long flags, const char *text) = nullptr;
    void (*purge)(t_object *x) = nullptr;
};
/* An entry without post uninstalls. */
void setConsoleEntry(const ConsoleEntry &entry);
bool consoleEntryInstalled();

} // namespace zov

#endif

/*
 * Carries posted lines from the posting threads to whoever shows them. object_poststring hands a
 * line to the installed entry's post function or, without one, to the single sink, which queues it
 * under a lock until take() swaps the queue out. An attached wake callback runs after the lock is
 * released; without one, the line goes to standard error if echo is on. A full queue drops further
 * lines until take() or clear() empties it.
 */
#include "kernel/consolesink.h"

#include <cstdio>
#include <cstring>

#include "kernel/appservices.h"

namespace zov {

namespace {

const char *kindTag(long kind)
{
    switch (kind) {
    case 1: return "[error] ";
    case 2: return "[warning] ";
    case 3: return "[bug] ";
    default: return "";
    }
}

std::string withoutFinalLineFeed(const char *text)
{
    // At most one line feed is cut: "a\n\n" becomes "a\n". The length test keeps an empty text
    // from being read before its start.
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        --length;
    return std::string(text, length);
}

/* "[kind] name: text\n", written with one call so lines from several threads stay whole. */
void echoToStandardError(const ConsoleLine &line)
{
    std::string out = kindTag(line.kind);
    if (line.name && line.name->s_name && line.name->s_name[0]) {
        out += line.name->s_name;
        out += ": ";
    }
    out += line.text;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

} // namespace

ConsoleSink &ConsoleSink::instance()
{
    static ConsoleSink sink;
    return sink;
}

void ConsoleSink::accept(t_object *x, long kind, long flags, const char *text)
{
    ConsoleLine line;
    line.object = x;
    line.kind = kind;
    line.flags = flags;
    line.text = withoutFinalLineFeed(text ? text : "");
    // The name is resolved before lock_ is taken, so the lookup does not run under the lock and
    // showing the line needs no later read of the object.
    NameLookup lookup = nameLookup_.load(std::memory_order_acquire);
    if (x && lookup)
        line.name = lookup(x);

    // The echo is a stream, not storage: it shows dropped lines too, so a headless run that
    // nobody drains keeps printing after the pending lines have filled up.
    bool echoing = false;
    bool accepted = false;
    Wake wake = nullptr;
    void *context = nullptr;
    {
        // Callback and context are copied under one lock, so the call below cannot pair one
        // attachment's function with another's context.
        std::lock_guard<std::mutex> guard(lock_);
        wake = wake_;
        context = wakeContext_;
        echoing = !wake && echo_.load(std::memory_order_relaxed);
        // With 10000 lines waiting, the next one sets the flag; the batch then holds the oldest
        // lines without a gap.
        if (overflowed_ || lines_.size() >= capacity) {
            overflowed_ = true;
        } else {
            accepted = true;
            if (echoing)
                lines_.push_back(line);
            else
                lines_.push_back(std::move(line));
        }
    }
    if (echoing)
        echoToStandardError(line);
    if (wake && accepted)
        wake(context);
}

ConsoleSink::Batch ConsoleSink::take()
{
    Batch batch;
    std::lock_guard<std::mutex> guard(lock_);
    // The swap keeps the lock short, and resetting the flag under the same lock makes it describe
    // exactly this batch.
    batch.lines.swap(lines_);
    batch.overflowed = overflowed_;
    overflowed_ = false;
    return batch;
}

void ConsoleSink::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
    overflowed_ = false;
}

void ConsoleSink::setEcho(bool on)
{
    echo_.store(on, std::memory_order_relaxed);
}

void ConsoleSink::setNameLookup(NameLookup lookup)
{
    nameLookup_.store(lookup, std::memory_order_release);
}

void ConsoleSink::attach(Wake wake, void *context)
{
    std::lock_guard<std::mutex> guard(lock_);
    wake_ = wake;
    wakeContext_ = context;
}

void ConsoleSink::detach()
{
    attach(nullptr, nullptr);
}

namespace {

std::atomic<void (*)(t_object *, long, long, const char *)> g_entryPost{nullptr};
std::atomic<void (*)(t_object *)> g_entryPurge{nullptr};

} // namespace

void setConsoleEntry(const ConsoleEntry &entry)
{
    // Purge is stored before post, so a thread that sees the new post also sees its purge. A purge
    // given without a post is discarded.
    g_entryPurge.store(entry.post ? entry.purge : nullptr, std::memory_order_release);
    g_entryPost.store(entry.post, std::memory_order_release);
}

bool consoleEntryInstalled() { return g_entryPost.load(std::memory_order_acquire) != nullptr; }

} // namespace zov

extern "C" void object_poststring(t_object *x, long kind, long flags, const char *text)
{
    if (auto post = zov::g_entryPost.load(std::memory_order_acquire)) {
        post(x, kind, flags, text);
        return;
    }
    zov::ConsoleSink::instance().accept(x, kind, flags, text);
}

/* The sink's lines never read through their object, so only an installed console has
   anything to purge. */
extern "C" void object_consolepurge(t_object *x)
{
    if (auto purge = zov::g_entryPurge.load(std::memory_order_acquire))
        purge(x);
}

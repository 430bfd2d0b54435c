/* Writing and reading one message, the main thread's read that keeps serving, the trace.

   What a peer sends is outside input: a header line is at most maxHeaderLine bytes (the
   connection's line reader), a selector is cut to 2,047 bytes, at most maxAtoms atoms are
   parsed, and content over maxContent, negative or not a number ends the read. */

#include "web/remote/remote.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <thread>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "web/remote/connection.h"
#include "web/remote/server.h"

extern "C" {
// The trace switch. It is a plain char with C linkage, so setTrace and postTrace use the atomic
// builtins: one thread may switch it while another traces.
char g_zovremote_cpost_enable = 0;
}

namespace zov::remote {

namespace {

constexpr size_t maxSelector = 2047;
// Numbers the reads, so that the "in" and "out" trace lines can be paired when reads on several
// threads overlap.
std::atomic<int> g_readCounter{0};

// The method's pointer result carries the number of bytes written. A short write counts as a
// failure, because the message would be torn.
long sendBytes(t_object *connection, const char *bytes, long count)
{
    long written = reinterpret_cast<long>(
        object_method(connection, gensym("write"), const_cast<char *>(bytes), reinterpret_cast<void *>(count)));
    return written == count ? 0 : -1;
}

/* The decimal number at p, its end in *end; false when there is none or it overflows. */
bool readNumber(const char *p, t_atom_long &value, const char **end)
{
    // strtoll reports overflow through errno but never clears it; an old ERANGE would reject a
    // good number.
    errno = 0;
    char *stop = nullptr;
    long long v = std::strtoll(p, &stop, 10);
    if (stop == p || errno == ERANGE)
        return false;
    value = v;
    *end = stop;
    return true;
}

/* zovremote_clientcontext: one main-thread read handed to a reader thread. */
struct t_clientcontext {
    t_object ob;
    t_object *connection;
    t_symbol **selector;
    t_atom_long *argc;
    t_atom **argv;
    t_atom_long *flags;
    t_atom_long *contentlength;
    char **content;
    t_atom_long result;
    long done; /* under the server's lock */
};

t_class *clientContextClass()
{
    static t_class *c = [] {
        t_class *k = class_new("zovremote_clientcontext", nullptr, nullptr, sizeof(t_clientcontext), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

bool readDone(void *ctx) { return static_cast<t_clientcontext *>(ctx)->done != 0; }
void setReadDone(void *ctx) { static_cast<t_clientcontext *>(ctx)->done = 1; }

// Reads on a second thread while this one keeps running requests, so that a peer that calls back
// before it replies does not leave both sides waiting. If a request comes first, the wait answers
// false, the next turn runs it, and the wait after that answers true once the reply is in.
t_atom_long readWhileServing(t_object *connection, t_symbol **selector, t_atom_long *argc, t_atom **argv,
                             t_atom_long *flags, t_atom_long *contentlength, char **content)
{
    auto *ctx = static_cast<t_clientcontext *>(object_alloc(clientContextClass()));
    if (!ctx)
        return -1;
    ctx->connection = connection;
    ctx->selector = selector;
    ctx->argc = argc;
    ctx->argv = argv;
    ctx->flags = flags;
    ctx->contentlength = contentlength;
    ctx->content = content;
    std::thread reader;
    try {
        reader = std::thread([ctx] {
            ctx->result = zovremote_doreadmessage(ctx->connection, ctx->selector, ctx->argc, ctx->argv, ctx->flags,
                                                  ctx->contentlength, ctx->content);
            // Must come after result is stored: once done is set, the main thread may leave its
            // loop.
            markReadDone(&setReadDone, ctx);
        });
    } catch (const std::system_error &) {
        object_free(ctx);
        return 0;
    }
    /* Serve until the reply is in; the wait ends for a request as for the reply. */
    do
        zovserver_serviceconnections(1);
    while (!waitForReadOrRequest(&readDone, ctx));
    // The thread may still be inside markReadDone with ctx when the loop ends, so the join comes
    // before the context is freed.
    reader.join();
    t_atom_long result = ctx->result;
    object_free(ctx);
    return result;
}

/* "ZOV (seconds.microseconds): ", two spaces an indent level, the text: to the system log. */
void postTrace(long indent, const char *fmt, va_list args)
{
    if (!__atomic_load_n(&g_zovremote_cpost_enable, __ATOMIC_RELAXED))
        return;
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, args);
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // An indent of 3 gives 6 spaces; 0, negative values and 64 or more give none, which bounds the
    // padding.
    const int spaces = static_cast<int>(indent > 0 && indent < 64 ? indent * 2 : 0);
    cpost("ZOV (%d.%6d): %*s%s", static_cast<int>(now.tv_sec), static_cast<int>(now.tv_usec), spaces, "", text);
}

} // namespace

ReceivedMessage::~ReceivedMessage()
{
    sysmem_freeptr(argv);
    sysmem_freeptr(content);
}

// One object can take message after message: the last one's atoms and content are freed first, so
// pointers taken from it are dead after this call.
t_atom_long ReceivedMessage::readFrom(t_object *connection)
{
    sysmem_freeptr(argv);
    sysmem_freeptr(content);
    return zovremote_readmessage(connection, &selector, &argc, &argv, &flags, &contentlength, &content);
}

void setTrace(bool on) { __atomic_store_n(&g_zovremote_cpost_enable, on ? 1 : 0, __ATOMIC_RELAXED); }

void remoteTrace(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postTrace(0, fmt, args);
    va_end(args);
}

// Interned once and kept, so that selectors can be compared as symbol pointers. The list is
// positional and must follow the order of the members of ProtocolNames.
const ProtocolNames &protocolNames()
{
    static const ProtocolNames names{gensym("object_new_typed"),
                                     gensym("object_get"),
                                     gensym("object_free"),
                                     gensym("object_method_typed"),
                                     gensym("object_attr_setvalueof"),
                                     gensym("object_attr_getvalueof"),
                                     gensym("object_new_typed_response"),
                                     gensym("object_get_response"),
                                     gensym("object_free_response"),
                                     gensym("object_method_typed_response"),
                                     gensym("object_attr_setvalueof_response"),
                                     gensym("object_attr_getvalueof_response"),
                                     gensym("nobox")};
    return names;
}

} // namespace zov::remote

using namespace zov::remote;

extern "C" {

void zovremote_cpost(long indent, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    postTrace(indent, fmt, args);
    va_end(args);
}

// A later call returns at once when it finds "remoteobject" registered. The last step interns the
// protocol names now instead of at their first use.
void zovremote_init(void)
{
    if (class_findbyname(gensym("nobox"), gensym("remoteobject")))
        return;
    registerServerClasses();
    registerRemoteObjectClass();
    registerConnectionClasses();
    protocolNames();
}

// Writes header, atom text, line end, content and a second line end, stopping at the first failed
// write. Flags 1, selector object_get, no atoms and 5 content bytes give "remote flags 1
// content-length 5 message object_get", a line end, the 5 bytes and a line end. Zero flags and
// empty content are left out, and the reader takes them as 0. The selector must hold no space,
// since the reader ends it at the first one.
t_atom_long zovremote_sendmessage(t_object *connection, t_symbol *selector, t_atom_long argc, t_atom *argv,
                                  t_atom_long flags, t_atom_long contentlength, const char *content)
{
    if (!connection || !selector)
        return -1;
    const bool withContent = content && contentlength > 0;
    std::string header = "remote ";
    if (flags != 0)
        header += "flags " + std::to_string(flags) + " ";
    if (withContent)
        header += "content-length " + std::to_string(contentlength) + " ";
    header += "message ";
    header.append(selector->s_name, std::min(std::strlen(selector->s_name), maxSelector));
    if (argc > 0)
        header += ' ';
    char *text = nullptr;
    long textsize = 0;
    // Done before the first write, so that a failure leaves the stream untouched. Symbols are
    // quoted so that one with a space is parsed back as a single atom.
    if (argc > 0 && argv && atom_gettext(static_cast<long>(argc), argv, &textsize, &text, ATOM_GETTEXT_QUOTE_SYMBOLS) != 0)
        return -1;
    remoteTrace("zovremote_sendmessage: (%s thread) [%s%s]\n", systhread_ismainthread() ? "main" : "secondary",
                header.c_str(), text ? text : "");
    t_atom_long err = sendBytes(connection, header.data(), static_cast<long>(header.size()));
    if (err == 0 && text)
        err = sendBytes(connection, text, textsize); /* with its zero byte */
    if (err == 0)
        err = sendBytes(connection, "\r\n", 2);
    if (err == 0 && withContent) {
        err = sendBytes(connection, content, static_cast<long>(contentlength));
        if (err == 0)
            err = sendBytes(connection, "\r\n", 2);
    }
    if (text)
        sysmem_freeptr(text);
    remoteTrace("zovremote_sendmessage: out err=%d\n", static_cast<int>(err));
    return err;
}

// Reads one message on the calling thread: a header line, then content-length bytes. The out
// values are cleared first, so that an early failure leaves no old pointers in them. On success
// the caller owns the atoms and the content and frees both with sysmem_freeptr.
t_atom_long zovremote_doreadmessage(t_object *connection, t_symbol **selector, t_atom_long *argc, t_atom **argv,
                                    t_atom_long *flags, t_atom_long *contentlength, char **content)
{
    if (selector)
        *selector = nullptr;
    if (argc)
        *argc = 0;
    if (argv)
        *argv = nullptr;
    if (flags)
        *flags = 0;
    if (contentlength)
        *contentlength = 0;
    if (content)
        *content = nullptr;
    if (!connection || !selector)
        return -1;
    char *line = nullptr;
    long length = 0;
    t_atom_long err = 0;
    // Skips empty lines. The line end after a message's content is still unread when that read
    // returns, and the next read meets it here as a line of length 0.
    for (;;) {
        err = reinterpret_cast<long>(object_method(connection, gensym("readline"), &line, &length));
        if (err != 0 || length > 0)
            break;
        sysmem_freeptr(line);
        line = nullptr;
    }
    if (err != 0 || !line) {
        sysmem_freeptr(line);
        return err != 0 ? err : -1;
    }
    const char *p = std::strstr(line, "remote ");
    t_atom_long flagWord = 0, content_length = 0;
    bool ok = p != nullptr;
    if (ok) {
        p += 7;
        const char *end = nullptr;
        if (std::strncmp(p, "flags ", 6) == 0) {
            // In "flags 1 content-length 5 message ..." the number ends at the space after 1, and
            // p moves on to "content-length". A missing number or another character after it fails
            // the read. The fields are expected in the order in which zovremote_sendmessage writes
            // them.
            ok = readNumber(p + 6, flagWord, &end) && *end == ' ';
            p = ok ? end + 1 : p;
        }
        if (ok && std::strncmp(p, "content-length ", 15) == 0) {
            // readNumber accepts a minus sign, so the range is tested here, before the length is
            // used for an allocation.
            ok = readNumber(p + 15, content_length, &end) && *end == ' ' && content_length >= 0 &&
                 content_length <= maxContent;
            p = ok ? end + 1 : p;
        }
    }
    const char *message = ok ? std::strstr(p, "message ") : nullptr;
    if (message) {
        message += 8;
        // The selector runs to the first space, or to the end of the line when there are no atoms.
        // The rest is parsed only for a caller that takes both argc and argv.
        const char *space = std::strchr(message, ' ');
        size_t size = space ? static_cast<size_t>(space - message) : std::strlen(message);
        *selector = gensym(std::string(message, std::min(size, maxSelector)).c_str());
        if (space && argc && argv) {
            long count = 0;
            t_atom *atoms = nullptr;
            atom_setparse(&count, &atoms, space + 1);
            if (count > maxAtoms) {
                sysmem_freeptr(atoms);
                ok = false;
            } else {
                *argc = count;
                *argv = atoms;
            }
        }
    }
    sysmem_freeptr(line);
    if (!ok) {
        if (argv && *argv)
            sysmem_freeptr(*argv);
        if (argv)
            *argv = nullptr;
        if (argc)
            *argc = 0;
        *selector = nullptr;
        return -1; /* a broken bound: nothing more is read, the connection is done */
    }
    if (flags)
        *flags = flagWord;
    if (content_length > 0) {
        // The block has room for the content alone, with no zero byte added, so it must be used
        // with its length and not as a C string.
        char *block = sysmem_newptr(static_cast<t_ptr_uint>(content_length));
        long got = block ? reinterpret_cast<long>(object_method(connection, gensym("read"), block,
                                                                  reinterpret_cast<void *>(content_length)))
                         : -1;
        // A failed allocation arrives here as -1 and is treated like a short read: atoms already
        // handed out are freed and the out values cleared.
        if (got != content_length) {
            sysmem_freeptr(block);
            if (argv && *argv)
                sysmem_freeptr(*argv);
            if (argv)
                *argv = nullptr;
            if (argc)
                *argc = 0;
            *selector = nullptr;
            return -1;
        }
        // The content has been read even if the caller gives no place for it; otherwise the next
        // read would start in the middle of it.
        if (contentlength)
            *contentlength = content_length;
        if (content)
            *content = block;
        else
            sysmem_freeptr(block);
    }
    return message ? 0 : -1;
}

t_atom_long zovremote_readmessage(t_object *connection, t_symbol **selector, t_atom_long *argc, t_atom **argv,
                                  t_atom_long *flags, t_atom_long *contentlength, char **content)
{
    if (!selector)
        return -1;
    const bool main = systhread_ismainthread();
    /* Without a server nothing can be queued for this thread to serve: it reads itself. */
    const bool serving = main && serverInstance();
    int serial = g_readCounter.fetch_add(1);
    remoteTrace(main ? "zovremote_readmessage in(%d): called on main thread\n"
                     : "zovremote_readmessage in(%d): called on secondary thread\n",
                serial);
    // Atoms are delivered only when both pointers are given. With one missing, null goes down for
    // both, so the one that was given has to be cleared here.
    t_atom_long *count = argc && argv ? argc : nullptr;
    t_atom **atoms = argc && argv ? argv : nullptr;
    if (argc)
        *argc = 0;
    if (argv)
        *argv = nullptr;
    t_atom_long err = serving ? readWhileServing(connection, selector, count, atoms, flags, contentlength, content)
                           : zovremote_doreadmessage(connection, selector, count, atoms, flags, contentlength, content);
    remoteTrace("zovremote_readmessage out(%d): err=%d s=%s argc=%d flags=%d contentlength=%d\n", serial,
                static_cast<int>(err), *selector ? (*selector)->s_name : "(null)", count ? static_cast<int>(*count) : 0,
                flags ? static_cast<int>(*flags) : 0, contentlength ? static_cast<int>(*contentlength) : 0);
    return err;
}
}

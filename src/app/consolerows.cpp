/* Rows are made by postrow (postrow_refname gives the name), in batches of 128
   (zovviewer_addrow, zovviewer_appendtorow, zovviewer_flushrows). Text appended to a written
   row is one more line under its name. A write to standard output that fails for good (the
   reader went away, EPIPE) stops standard output and nothing else. */

#include "app/consolerows.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::app {

namespace {

constexpr long batchSize = 128;

/* Main thread: the rows state below. */
t_class *g_rowClass = nullptr;
t_postrow *g_batch[batchSize];
long g_batchCount = 0;
t_postrow *g_current = nullptr;
bool g_currentHandedOver = false;
ConsoleRowOutput g_output;

/* Rows written and let go wait here for reuse: a drain makes rows as fast as posts come, and
   making and freeing an object for each would cost more than the rest of the drain. */
constexpr std::size_t spareLimit = 256;
/* Never destroyed: rows stay reachable through it after static destruction at exit. */
std::vector<t_postrow *> &g_spare = *new std::vector<t_postrow *>;

std::atomic<t_atom_long> g_rowsMade{0};
std::atomic<int> g_outputFd{STDOUT_FILENO};
std::atomic<bool> g_outputStopped{false};

void freeRow(t_postrow *row)
{
    if (row == g_current) {
        g_current = nullptr;
        g_currentHandedOver = false;
    }
    sysmem_freeptr(row->p_text);
    row->p_text = nullptr;
}

t_class *rowClass()
{
    if (!g_rowClass) {
        g_rowClass = class_new("postrow", nullptr, asMethod(&freeRow), sizeof(t_postrow), nullptr, 0);
        class_register(gensym("nobox"), g_rowClass);
    }
    return g_rowClass;
}

const char *kindTag(long kind)
{
    static constexpr const char *tags[] = {"", "[error] ", "[warning] ", "[bug] "};
    return kind >= 0 && kind <= 3 ? tags[kind] : "";
}

void appendNamedLine(std::string &out, const t_postrow *row, const char *text)
{
    if (row->p_name && row->p_name->s_name[0])
        out.append(row->p_name->s_name).append(": ");
    out.append(text).append("\n");
}

void appendLine(std::string &out, const t_postrow *row, const char *text)
{
    out += kindTag(row->p_kind);
    appendNamedLine(out, row, text);
}

/* One write call per pass where the pipe allows, so lines stay whole beside other writers. */
void writeOut(const std::string &out)
{
    if (g_outputStopped.load(std::memory_order_relaxed))
        return;
    const int fd = g_outputFd.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; /* a full non-blocking pipe loses this pass, not the next */
        } else {
            g_outputStopped.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

void writeRows(t_postrow **rows, long count)
{
    std::string out;
    for (long i = 0; i < count; ++i)
        appendLine(out, rows[i], rows[i]->p_text);
    writeOut(out);
}

void writeAppended(t_postrow *row, const char *text)
{
    std::string out;
    appendLine(out, row, text);
    writeOut(out);
}

void letGo(t_postrow *row)
{
    if (g_spare.size() < spareLimit) {
        freeRow(row);
        g_spare.push_back(row);
    } else {
        freeobject(&row->p_ob);
    }
}

/* Handed-over rows are freed, except the current row, which the drain may still extend;
   it goes when the drain lets it go. */
void handOverBatch()
{
    if (g_batchCount == 0)
        return;
    (g_output.added ? g_output.added : &writeRows)(g_batch, g_batchCount);
    if (g_output.added && g_output.keepsRows) {
        g_batchCount = 0;
        return;
    }
    for (long i = 0; i < g_batchCount; ++i) {
        if (g_batch[i] == g_current)
            g_currentHandedOver = true;
        else
            letGo(g_batch[i]);
    }
    g_batchCount = 0;
}

char *copyText(const char *text)
{
    std::size_t length = std::strlen(text);
    char *copy = sysmem_newptr(length + 1);
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

/* A row owning text (a sysmem block), or null when none can be made; the text is freed then. */
t_postrow *makeRow(t_object *obj, t_symbol *name, char *text, long kind)
{
    t_postrow *row = nullptr;
    if (!text)
        return nullptr;
    if (!g_spare.empty()) {
        row = g_spare.back();
        g_spare.pop_back();
    } else if (t_class *c = rowClass()) {
        row = static_cast<t_postrow *>(object_alloc(c));
    }
    if (!row) {
        sysmem_freeptr(text);
        return nullptr;
    }
    row->p_text = text;
    row->p_object = obj;
    row->p_name = name ? name : gensym("");
    row->p_kind = static_cast<char>(kind);
    row->p_namewidth = -1;
    row->p_order = g_rowsMade.fetch_add(1) + 1;
    return row;
}

t_postrow *batched(t_postrow *row)
{
    if (!row)
        return nullptr;
    /* A full batch goes before the new row joins, so a row just made is never handed over
       (and freed) before the drain can make it current. */
    if (g_batchCount == batchSize)
        handOverBatch();
    g_batch[g_batchCount++] = row;
    return row;
}

} // namespace

t_postrow *addRowKeepingText(t_object *obj, t_symbol *name, char *text, long kind)
{
    return batched(makeRow(obj, name, text, kind));
}

void setConsoleRowOutput(const ConsoleRowOutput &output) { g_output = output; }

void rowObjectGone(t_object *object)
{
    if (g_output.objectGone)
        g_output.objectGone(object);
}

bool standardOutputStopped() { return g_outputStopped.load(); }

void setStandardOutputForTests(int fd)
{
    g_outputFd.store(fd);
    g_outputStopped.store(false);
}

void setCurrentRow(t_postrow *row)
{
    if (g_current && g_current != row && g_currentHandedOver) {
        t_postrow *done = g_current;
        g_current = nullptr;
        letGo(done);
    }
    g_current = row;
    g_currentHandedOver = false;
}

t_postrow *currentRow() { return g_current; }

t_atom_long rowsMade() { return g_rowsMade.load(); }

std::string rowsText(t_postrow *const *rows, long count)
{
    std::string out;
    for (long i = 0; rows && i < count; ++i)
        if (rows[i])
            appendNamedLine(out, rows[i], rows[i]->p_text ? rows[i]->p_text : "");
    return out;
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

t_symbol *postrow_refname(t_object *x)
{
    static t_symbol *const empty = gensym("");
    if (!x || !zov::live_object_contains(x) || x->o_magic != OBJECT_VALIDITY)
        return empty;
    static t_symbol *const postname = gensym("postname");
    t_symbol *name = nullptr;
    if (method answer = object_getmethod(x, postname))
        reinterpret_cast<void (*)(t_object *, t_symbol **)>(reinterpret_cast<void (*)()>(answer))(x, &name);
    if (!name || !name->s_name[0])
        name = object_classname(x);
    static t_symbol *const jpatcher = gensym("jpatcher");
    static t_symbol *const patcher = gensym("patcher");
    if (name == jpatcher)
        return patcher;
    return name ? name : empty;
}

t_postrow *postrow_new(t_object *obj, t_symbol *name, const char *text, long kind)
{
    return zov::app::makeRow(obj, name, zov::app::copyText(text ? text : ""), kind);
}

void postrow_append(t_postrow *row, const char *text)
{
    if (!row || !text)
        return;
    std::size_t had = std::strlen(row->p_text);
    std::size_t more = std::strlen(text);
    char *joined = sysmem_newptr(had + 1 + more + 1);
    if (!joined)
        return;
    std::memcpy(joined, row->p_text, had);
    joined[had] = ' ';
    std::memcpy(joined + had + 1, text, more + 1);
    sysmem_freeptr(row->p_text);
    row->p_text = joined;
}

t_postrow *zovviewer_addrow(t_object *, t_object *obj, t_symbol *name, const char *text, long kind)
{
    return zov::app::batched(postrow_new(obj, name, text, kind));
}

void zovviewer_appendtorow(t_object *, t_postrow *row, const char *text)
{
    if (!row || !text)
        return;
    handOverBatch();
    postrow_append(row, text);
    (g_output.appended ? g_output.appended : &writeAppended)(row, text);
}

void zovviewer_flushrows(t_object *, long force)
{
    if (g_batchCount == zov::app::batchSize || (force && g_batchCount > 0))
        handOverBatch();
}

} // extern "C"

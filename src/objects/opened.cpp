/* opened: reports files that the program was asked to open but left to it, and can open a
   patcher in answer. Every opened object is on one process-wide list, newest first.

   The list and what an object last recorded are guarded by one lock: objects are made and
   freed on loading threads as well as on the main thread, and the open-file handler may run
   on any of them. A patcher named in answer is opened after the lock is let go, since opening
   it may make or free opened objects. */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "kernel/classicclass.h"
#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/patcherobjects.h"
#include "time/mainqueue.h"

namespace {

using namespace zov::objects;

constexpr uint32_t kAnyType = 0x2D2D2D2D; /* "----" */

struct t_opened {
    t_object ob;
    uint32_t type;        /* kAnyType takes every type */
    t_symbol *file;       /* to open in answer; the empty symbol for none */
    t_symbol *pathname;   /* the last file reported; guarded by g_listLock */
    t_symbol *filename;
    t_symbol *typename_;
    t_qelem *qelem;
    t_outlet *outs[3];    /* from the left */
    t_opened *next;       /* guarded by g_listLock */
};

std::mutex g_listLock;
t_opened *g_list = nullptr; /* newest first; guarded by g_listLock */
t_class *g_openedClass = nullptr;

/* Up to four bytes in reading order; a shorter text is padded with zero bytes, never read past
   its end. */
uint32_t typeCode(const char *text)
{
    const size_t n = std::strlen(text);
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < n ? static_cast<unsigned char>(text[i]) : 0u);
    return code;
}

t_symbol *typeSymbol(uint32_t type)
{
    char text[5] = {};
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    return gensym(text);
}

void openedBang(t_opened *x)
{
    t_symbol *path, *file, *type;
    {
        std::lock_guard<std::mutex> hold(g_listLock);
        path = x->pathname;
        file = x->filename;
        type = x->typename_;
    }
    static t_symbol *const symbol = gensym("symbol");
    t_atom a = zov::symbolAtom(type);
    outlet_anything(x->outs[2], symbol, 1, &a);
    a = zov::symbolAtom(file);
    outlet_anything(x->outs[1], symbol, 1, &a);
    a = zov::symbolAtom(path);
    outlet_anything(x->outs[0], symbol, 1, &a);
}

void openedAssist(t_opened *, void *, long m, long a, char *s)
{
    static const char *const outlets[] = {" Pathname", " Filename", " Four-character Type Code"};
    if (m == ASSIST_INLET)
        assistText(s, " bang Reports Opened Filename and Type");
    else if (a >= 0 && a < 3)
        assistText(s, "%s", outlets[a]);
}

void openedFree(t_opened *x)
{
    {
        std::lock_guard<std::mutex> hold(g_listLock);
        for (t_opened **link = &g_list; *link; link = &(*link)->next) {
            if (*link == x) {
                *link = x->next;
                break;
            }
        }
    }
    if (x->qelem)
        qelem_free(x->qelem);
    x->qelem = nullptr;
}

void c_opened()
{
    using zov::asMethod;
    c_new(gensym("opened"), asMethod(&openedFree), sizeof(t_opened), 0, 0);
    c_addmess(asMethod(&openedBang), gensym("bang"), 0);
    c_addmess(asMethod(&openedAssist), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

/* Opens the patcher file named in answer and brings it to the front. */
void openAnswer(t_symbol *file)
{
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", file->s_name);
    static const uint32_t types[] = {typeCode("TEXT"), typeCode("zovb")};
    short path = 0;
    uint32_t found = 0;
    if (locatefile_extended(name, &path, &found, types, 2) != 0) {
        error("can't open %s", file->s_name);
        return;
    }
    if (void *made = fileload(name, path))
        object_method(made, gensym("front"));
}

} // namespace

extern "C" {

void *opened_new(t_symbol *type, t_symbol *file)
{
    auto *x = static_cast<t_opened *>(box_obj_new(&g_openedClass, zov::asMethod(&c_opened)));
    if (!x)
        return nullptr;
    const char *t = type ? type->s_name : "";
    x->type = t[0] ? typeCode(t) : kAnyType;
    x->file = file ? file : gensym("");
    x->pathname = x->filename = x->typename_ = gensym("");
    x->qelem = qelem_new(x, zov::asMethod(&openedBang));
    for (int i = 2; i >= 0; --i)
        x->outs[i] = outlet_new(x, nullptr);
    std::lock_guard<std::mutex> hold(g_listLock);
    x->next = g_list;
    g_list = x;
    return x;
}

long opened_load(const char *name, short path, uint32_t type)
{
    if (!name)
        return 0;
    char full[MAX_PATH_CHARS] = {};
    t_symbol *pathname = path_topathname(path, name, full) == 0 ? gensym(full) : gensym("");
    t_symbol *filename = gensym(name);
    t_symbol *typename_ = typeSymbol(type);
    std::vector<t_symbol *> answers;
    long took = 0;
    {
        std::lock_guard<std::mutex> hold(g_listLock);
        for (t_opened *x = g_list; x; x = x->next) {
            if (x->type != type && x->type != kAnyType)
                continue;
            took = 1;
            x->pathname = pathname;
            x->filename = filename;
            x->typename_ = typename_;
            if (x->file != gensym(""))
                answers.push_back(x->file);
            if (x->qelem)
                qelem_set(x->qelem);
        }
    }
    for (t_symbol *file : answers)
        openAnswer(file);
    return took;
}

} // extern "C"

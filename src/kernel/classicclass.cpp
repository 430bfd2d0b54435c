/* The install stack of the classic class API and the making of classic classes. */
#include "kernel/classicclass.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/objectseams.h"

// Turns a run of description calls into a registered class record, and makes objects from such
// classes. c_setup pushes an install, calls such as c_new, setup, addmess and alias fill the top
// one, and c_install builds the class from it, registers it and pops the stack. The recursive lock
// taken by c_setup stays held until the matching c_install, so both must run on the same thread.
// obj_new and box_obj_new run that whole sequence themselves when the caller's class pointer is
// still null, then allocate from the class.
struct install {
    t_handle methods = nullptr; /* the records added so far */
    long count = 0;
    long capacity = 0;
    t_class templ{};            /* the class record being filled */
    // The caller's own record, which setup overwrites and then copies; setup refuses to work
    // without it.
    t_messlist *creator = nullptr;
    short path = 0;             /* folder the class is loaded from, 0 for built-in classes */
    std::vector<t_symbol *> aliases;
    // Set when setup is given a menufun; makeClass then makes nothing, though c_install still pops
    // the install.
    bool refused = false;
    // Remembered by setup, and used when c_install is given a null location.
    t_class **location = nullptr;
    // The install that was open when this one began; c_install makes it current again.
    t_install *covered = nullptr;
};

namespace {

enum { METHOD_ROOM_STEP = 10, MAX_RECORD_TYPES = 8, MAX_CREATOR_TYPES = 6 };

/* Held from c_setup to c_install, and by every call that reads or changes the stack, so that
   one thread at a time defines classes and a class made on first use is made once. */
std::recursive_mutex &installLock()
{
    static std::recursive_mutex lock;
    return lock;
}

t_install *g_current = nullptr; /* guarded by installLock */

t_symbol *boxName()
{
    static t_symbol *const s = gensym("box");
    return s;
}

t_symbol *noboxName()
{
    static t_symbol *const s = gensym("nobox");
    return s;
}

// The class pointer is a plain variable of the caller, so atomic_ref supplies the ordering: this
// acquire load pairs with the release store in storeClass, and a thread that sees the pointer also
// sees the filled record.
t_class *loadClass(t_class **location)
{
    return std::atomic_ref<t_class *>(*location).load(std::memory_order_acquire);
}

void storeClass(t_class **location, t_class *c)
{
    std::atomic_ref<t_class *>(*location).store(c, std::memory_order_release);
}

t_symbol *withoutExternalSuffix(t_symbol *name)
{
    return name ? zov::objectSeams().stripExternalSuffix(name) : nullptr;
}

// The first argument is the class name itself, passed in the slot for an untyped receiver, hence
// the cast back to a symbol.
void askReferencePage(void *classname, t_symbol *)
{
    object_refpage_get_class_info_fromclassname(static_cast<t_symbol *>(classname));
}

void queueReferencePage(t_symbol *classname)
{
    if (classname)
        zov::objectSeams().deferLow(zov::asMethod(&askReferencePage), classname, gensym("idlepriority"));
}

/* The next record of the current install with its function, name and type codes read from
   the arguments up to a 0; nothing without an open install. */
void addRecord(method f, t_symbol *name, int first, va_list args)
{
    std::lock_guard<std::recursive_mutex> guard(installLock());
    if (!g_current) {
        bug("%s: no class is being installed", name ? name->s_name : "(null)");
        return;
    }
    t_messlist *m = install_add(g_current);
    if (!m)
        return;
    m->m_sym = name;
    m->m_fun = f;
    int code = first;
    // Slots not written stay 0 because install_add clears the record. With codes a, b, 0 the loop
    // fills slots 0 and 1 and stops; after slot 7 it reads no further argument.
    for (int i = 0; code && i < MAX_RECORD_TYPES; ++i) {
        m->m_type[i] = static_cast<char>(code);
        if (i + 1 < MAX_RECORD_TYPES)
            code = va_arg(args, int);
    }
}

void addFixedRecord(method f, const char *name, int type)
{
    std::lock_guard<std::recursive_mutex> guard(installLock());
    if (!g_current)
        return;
    if (t_messlist *m = install_add(g_current)) {
        m->m_sym = gensym(name);
        m->m_fun = f;
        m->m_type[0] = static_cast<char>(type);
    }
}

void addNumberedInlet(method f, short n, const char *prefix, int type)
{
    if (n < 1 || n > 9) {
        error("inlet method out of range");
        n = 1;
    }
    // Room enough for a two-letter prefix, one digit and the ending 0; n has been brought into 1
    // to 9 above.
    char name[8];
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    addFixedRecord(f, name, type);
}

void addAlias(t_install *x, t_symbol *name)
{
    if (x && name)
        x->aliases.push_back(name);
}

t_class *newClassRecord()
{
    auto *c = reinterpret_cast<t_class *>(sysmem_newptrclear(sizeof(t_class)));
    if (c)
        return c;
    // The low-memory flag is raised before the second and last try.
    g_zov_memislow = 1;
    c = reinterpret_cast<t_class *>(sysmem_newptrclear(sizeof(t_class)));
    if (!c)
        cpost("out of memory while creating a class");
    return c;
}

/* Record 0 the class, the collected records, the end record. */
bool buildMessageList(t_class *c, t_install *x)
{
    // Two more slots than records: with 3 records the list has 5, the class in slot 0, the records
    // in 1 to 3, and slot 4 left zero by the cleared allocation as the end. c_messcount counts all
    // 5.
    auto *list = reinterpret_cast<t_messlist *>(sysmem_newptrclear((x->count + 2) * sizeof(t_messlist)));
    if (!list) {
        cpost("out of memory while creating a class");
        return false;
    }
    // c_newobject reads the class back from this slot, so m_sym holds a class pointer here and not
    // a symbol.
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    if (x->count)
        std::memcpy(list + 1, *x->methods, x->count * sizeof(t_messlist));
    c->c_messlist = list;
    c->c_messcount = x->count + 2;
    // A creator record copied by setup is already in place and must stay; other classes point at
    // their own list.
    if (!c->c_newmess)
        c->c_newmess = list;
    return true;
}

void registerAliases(t_install *x, t_class *c)
{
    zov::classicSeams().makeAliases(c);
    for (t_symbol *name : x->aliases)
        class_alias(c, name);
}

/* When the external registered its class itself, only its aliases are left to register. */
void registerAliasesOfLoadedClass(t_install *x)
{
    t_symbol *name = withoutExternalSuffix(x->templ.c_filename);
    if (!name)
        return;
    t_class *c = class_getifloaded(boxName(), name);
    if (!c)
        c = class_getifloaded(noboxName(), name);
    if (c)
        registerAliases(x, c);
}

void makeClass(t_install *x, t_class **location)
{
    if (x->refused)
        return;
    // An explicit location wins over the one setup stored. With neither, no record is built here
    // and only aliases are handled.
    if (!location)
        location = x->location;
    if (!location) {
        registerAliasesOfLoadedClass(x);
        return;
    }
    /* An initialiser that never named its class leaves nothing to register it under. */
    if (!x->templ.c_sym) {
        bug("c_install: class has no name");
        return;
    }
    t_class *c = newClassRecord();
    if (!c)
        return;
    *c = x->templ;
    // Must come before buildMessageList, which copies the collected records into a list of fixed
    // size.
    if ((c->c_flags & CLASS_FLAG_BOX) || x->path) {
        if (t_messlist *m = install_add(x)) {
            m->m_sym = gensym("sendbox");
            m->m_fun = zov::asMethod(&object_sendbox);
            m->m_type[0] = ATOM_VARLIST;
        }
    }
    // The record can still be freed here, since it has been neither registered nor stored.
    if (!buildMessageList(c, x)) {
        sysmem_freeptr(c);
        return;
    }
    class_setpath(c, x->path);
    if (x->path) {
        c->c_flags |= CLASS_FLAG_BOX;
        // Adds to the aliases of the current install, which is still x because c_install pops only
        // after makeClass; registerAliases below then picks the name up.
        check_alias(c->c_filename, c->c_sym);
    } else if (const t_messlist *maker = zov::objectmaker_builtin_record(c->c_sym)) {
        c->c_flags |= CLASS_FLAG_BOX;
        c->c_newmess = const_cast<t_messlist *>(maker);
    }
    // The box flag picks the namespace, so the branches above must have settled it first.
    class_doregister((c->c_flags & CLASS_FLAG_BOX) ? boxName() : noboxName(), c);
    // Stored only once the record is complete and registered, because makeObject reads the
    // location without the lock.
    storeClass(location, c);
    registerAliases(x, c);
}

void markCurrentBox()
{
    std::lock_guard<std::recursive_mutex> guard(installLock());
    if (g_current)
        g_current->templ.c_flags |= CLASS_FLAG_BOX;
}

void *makeObject(t_class **location, method init, bool box)
{
    if (!location)
        return nullptr;
    // The first check spares the lock once the class exists. The second, under the lock, catches a
    // class another thread made while this one waited. If the install fails, the location stays
    // null and the next call tries again.
    if (!loadClass(location)) {
        std::lock_guard<std::recursive_mutex> guard(installLock());
        if (!loadClass(location)) {
            c_setup(nullptr, nullptr, 0, nullptr);
            if (init)
                reinterpret_cast<void (*)()>(init)();
            // Has to follow init, because c_new resets the whole template and would clear the
            // flag.
            if (box)
                markCurrentBox();
            c_install(location);
        }
    }
    return object_alloc(loadClass(location));
}

} // namespace

namespace zov {

void classic_install_startup()
{
    // Starts from the seams in force, so the members not set here keep their values.
    ObjectSeams seams = objectSeams();
    seams.installLoadingPath = &install_loadingpath;
    seams.registerBoxClass = &box_class_register;
    setObjectSeams(seams);
}

} // namespace zov

extern "C" {

void c_setup(t_messlist *creator, t_symbol *name, short path, t_symbol *filename)
{
    // Locked without a guard because the hold must outlive this call; c_install releases it.
    // Nested installs on the same thread each add one hold.
    installLock().lock();
    auto *x = new install;
    x->methods = sysmem_newhandle(METHOD_ROOM_STEP * sizeof(t_messlist));
    // If the handle could not be made, capacity 0 makes install_add try again at the first record.
    x->capacity = x->methods ? METHOD_ROOM_STEP : 0;
    x->templ.c_sym = name;
    x->templ.c_filename = filename;
    x->creator = creator;
    x->path = path;
    x->covered = g_current;
    g_current = x;
}

void c_new(t_symbol *name, method freefun, long size, long tiny, long noinlet)
{
    {
        std::lock_guard<std::recursive_mutex> guard(installLock());
        if (!g_current) {
            bug("%s: no class is being installed", name ? name->s_name : "(null)");
            return;
        }
        t_class &t = g_current->templ;
        // Drops whatever was in the template, including the name and file name given to c_setup,
        // so class_setname has an effect only after c_new.
        t = t_class{};
        t.c_sym = name;
        t.c_freefun = freefun;
        t.c_size = size;
        t.c_tiny = tiny != 0;
        t.c_noinlet = noinlet != 0;
        t.c_filename = name;
    }
    queueReferencePage(name);
}

void setup(t_class **location, method makefun, method freefun, long size, method menufun, short type, ...)
{
    t_symbol *name = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(installLock());
        t_install *x = g_current;
        name = x ? x->templ.c_sym : nullptr;
        if (menufun) {
            error("%s: old user interface objects not supported", name ? name->s_name : "(null)");
            if (x)
                x->refused = true;
            return;
        }
        if (!x || !x->creator) {
            bug("extern class install: no newmess defined");
            return;
        }
        auto *copy = reinterpret_cast<t_messlist *>(sysmem_newptrclear(sizeof(t_messlist)));
        if (!copy) {
            cpost("out of memory while creating a class");
            return;
        }
        t_messlist *creator = x->creator;
        // The class gets the copy, so later changes to the caller's record do not reach it.
        creator->m_fun = makefun;
        std::memset(creator->m_type, 0, sizeof creator->m_type);
        va_list args;
        va_start(args, type);
        int code = type;
        // Keeps at most six codes but reads one argument after each, so the ending 0 is needed
        // even after six.
        for (int i = 0; code && i < MAX_CREATOR_TYPES; ++i) {
            creator->m_type[i] = static_cast<char>(code);
            code = static_cast<short>(va_arg(args, int));
        }
        va_end(args);
        *copy = *creator;
        t_class &t = x->templ;
        t.c_freefun = freefun;
        t.c_size = size;
        t.c_tiny = 0;
        t.c_noinlet = 0;
        t.c_filename = name;
        t.c_flags = CLASS_FLAG_BOX | CLASS_FLAG_NOATTRIBUTES;
        t.c_newmess = copy;
        x->location = location;
    }
    queueReferencePage(name);
}

void addmess(method f, const char *name, short type, ...)
{
    va_list args;
    va_start(args, type);
    addRecord(f, gensym(name ? name : ""), type, args);
    va_end(args);
}

void c_addmess(method f, t_symbol *s, short type, ...)
{
    va_list args;
    va_start(args, type);
    addRecord(f, s, type, args);
    va_end(args);
}

void addbang(method f) { addFixedRecord(f, "bang", ATOM_NONE); }

void addint(method f) { addFixedRecord(f, "int", ATOM_LONG); }

void addfloat(method f) { addFixedRecord(f, "float", ATOM_FLOAT); }

void addinx(method f, short n) { addNumberedInlet(f, n, "in", ATOM_LONG); }

void addftx(method f, short n) { addNumberedInlet(f, n, "ft", ATOM_FLOAT); }

void alias(const char *name)
{
    std::lock_guard<std::recursive_mutex> guard(installLock());
    addAlias(g_current, name ? gensym(name) : nullptr);
}

// Returns the file symbol even when no install is open; null means an argument was missing.
t_symbol *class_setname(const char *classname, const char *filename)
{
    if (!classname || !filename)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(installLock());
    t_symbol *file = gensym(filename);
    if (g_current) {
        g_current->templ.c_sym = gensym(classname);
        g_current->templ.c_filename = file;
    }
    return file;
}

void class_noinlet(t_class **location)
{
    if (location && loadClass(location))
        class_setnoinlet(loadClass(location));
}

void class_setnoinlet(t_class *c)
{
    if (c)
        c->c_noinlet = 1;
}

// The returned pointer holds only until the next add, since growing may move the block. Room grows
// by ten: the eleventh record takes capacity from 10 to 20.
t_messlist *install_add(t_install *x)
{
    if (!x)
        return nullptr;
    if (x->count >= x->capacity) {
        const long room = x->capacity + METHOD_ROOM_STEP;
        bool grown = x->methods ? sysmem_resizehandle(x->methods, room * sizeof(t_messlist)) == 0
                                : (x->methods = sysmem_newhandle(room * sizeof(t_messlist))) != nullptr;
        if (!grown) {
            cpost("out of memory while creating a class");
            return nullptr;
        }
        x->capacity = room;
    }
    t_messlist *m = reinterpret_cast<t_messlist *>(*x->methods) + x->count++;
    *m = t_messlist{};
    return m;
}

// Does not touch g_current, so the install must be off the stack first. The class keeps its own
// copy of the records.
void install_free(t_install *x)
{
    if (!x)
        return;
    if (x->methods)
        sysmem_freehandle(x->methods);
    delete x;
}

short install_loadingpath(void)
{
    std::lock_guard<std::recursive_mutex> guard(installLock());
    return g_current ? g_current->path : 0;
}

void check_alias(t_symbol *filename, t_symbol *classname)
{
    // Symbols are compared by pointer. A class foo loaded from file bar gains the alias bar; a
    // file whose stripped name is foo adds none.
    if (!filename || !classname || filename == classname)
        return;
    t_symbol *stripped = withoutExternalSuffix(filename);
    if (stripped == classname)
        return;
    std::lock_guard<std::recursive_mutex> guard(installLock());
    addAlias(g_current, stripped);
}

void c_install(t_class **location)
{
    // For an outermost install this is the second hold: the explicit unlock below drops c_setup's,
    // and the guard drops the last on return. Without an open install there is no c_setup hold, so
    // the early return skips that unlock.
    std::lock_guard<std::recursive_mutex> guard(installLock());
    t_install *x = g_current;
    if (!x)
        return;
    makeClass(x, location);
    g_current = x->covered;
    install_free(x);
    /* The hold c_setup took. */
    installLock().unlock();
}

void box_class_register(t_class *c)
{
    if (!c)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(installLock());
        // A class registered while an install is open takes its file name, without suffix, and its
        // path from that install.
        if (g_current) {
            if (t_symbol *file = withoutExternalSuffix(g_current->templ.c_filename))
                c->c_filename = file;
            class_setpath(c, g_current->path);
        }
    }
    class_doregister(boxName(), c);
}

void *obj_new(t_class **location, method init) { return makeObject(location, init, false); }

void *box_obj_new(t_class **location, method init) { return makeObject(location, init, true); }

void *c_newobject(t_messlist *list)
{
    return list ? object_alloc(reinterpret_cast<t_class *>(list[0].m_sym)) : nullptr;
}

void *newobject(t_class *c) { return object_alloc(c); }

} // extern "C"

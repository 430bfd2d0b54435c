/* The old text form: a message buffer whose lines go to the objects bound to "#P", "#N" and
   "zov" while it is evaluated. "#N vpatcher" opens a patcher (vpatcher_new), box words sent to
   "#P" make boxes (jpatcher_newinstance), "connect" joins them by their place in the box list
   and "pop" closes the patcher again.

   Old text is outside input, so an evaluation keeps a record of its own (OldTextEvaluation):
   "pop" acts only on a patcher the evaluation opened or took from "#PO", an object box line
   adopts only the patcher the last "pop" returned, and patchers it opened that no box took in
   are freed when it ends rather than leaked. While pasting, only the receivers and messages of
   the old form are evaluated: pasted text never reaches the application object. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "files/fontmap.h"
#include "files/loaderstate.h"
#include "files/patcherload.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/objectmaker.h"
#include "messaging/outlets.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "toolkit/fonttables.h"

using namespace zov::patcher;

namespace {

/* What one evaluation of old text opened, took and handed on. Evaluations nest (a box line may
   load an abstraction from an old file), each thread its own. */
struct OldTextEvaluation {
    bool pasting = false;
    t_jpatcher *taken = nullptr;              // the "#PO" target once a "#N vpatcher" took it
    std::vector<t_symbol *> opened;           // ids of the patchers "#N vpatcher" made
    t_object *popped = nullptr;               // the patcher the last "pop" returned
    std::vector<t_object *> made;             // other objects "#N" lines made, not yet in a box
    OldTextEvaluation *outer = nullptr;
    /* The box list of the patcher the last "connect" lines named, as an array: old text names
       boxes by their place in the list, and walking it for every cord would make loading a
       large patcher quadratic. Valid while the patcher's box list keeps its stamp. */
    struct {
        t_jpatcher *patcher = nullptr;
        t_atom_long stamp = 0;
        std::vector<t_object *> boxes;
    } boxIndex;
};

void noteMade(void *context, t_object *made)
{
    // Patchers are followed by id (opened): a box may take and free them.
    if (!jpatcher_is_patcher(made))
        static_cast<OldTextEvaluation *>(context)->made.push_back(made);
}

thread_local OldTextEvaluation *t_evaluation = nullptr;

class EvaluationScope {
public:
    explicit EvaluationScope(bool pasting) : watch_(&noteMade, &state_)
    {
        state_.pasting = pasting;
        state_.outer = t_evaluation;
        t_evaluation = &state_;
    }
    ~EvaluationScope() { t_evaluation = state_.outer; }
    OldTextEvaluation &state() { return state_; }
    EvaluationScope(const EvaluationScope &) = delete;
    EvaluationScope &operator=(const EvaluationScope &) = delete;

private:
    OldTextEvaluation state_;
    zov::MadeObjectScope watch_;
};

bool opened(const OldTextEvaluation &e, t_jpatcher *x)
{
    for (t_symbol *id : e.opened)
        if (patcherForId(id) == x)
            return true;
    return false;
}

/* The patcher an object lies in: the patcher of the box holding a patcher (not the one it was
   made under, which need not hold it), a box's patcher, or the patcher of the box holding the
   object; null for an object in none. */
t_object *patcherAround(t_object *o)
{
    if (jpatcher_is_patcher(o))
        return asPatcher(o)->box ? jpatcher_getparentpatcher(o) : nullptr;
    t_object *box = o;
    if (!class_is_ui(object_class(o)) && object_obex_lookup(o, names().poundB, &box) != ZOV_ERR_NONE)
        return nullptr;
    if (!box || !zov::live_object_contains(box) || !class_is_ui(object_class(box)))
        return nullptr;
    t_object *p = reinterpret_cast<t_jbox *>(box)->b_patcher;
    return jpatcher_is_patcher(p) ? p : nullptr;
}

/* Whether the object lies, at any depth, in one of the patchers. */
bool liesIn(t_object *o, const std::vector<t_jpatcher *> &patchers)
{
    int steps = 0;
    for (t_object *p = patcherAround(o); p && steps <= zov::files::kMaxPatcherNesting; p = patcherAround(p), ++steps)
        if (std::find(patchers.begin(), patchers.end(), asPatcher(p)) != patchers.end())
            return true;
    return false;
}

/* Patchers the evaluation opened that no box holds and that are not its result would leak: they
   are freed, innermost first, with one console line. So are the other objects its "#N" lines
   made that no object box took. Answers the result, or null when it went with a patcher freed
   here (text that ends inside a patcher it never closed). */
void *freeOrphans(OldTextEvaluation &e, void *result)
{
    long objects = 0;
    for (t_object *o : e.made) {
        if (o == result)
            continue;
        if (g_zov_newest == o)
            g_zov_newest = nullptr;
        object_free(o);
        ++objects;
    }
    e.made.clear();
    if (objects)
        error("patcher: %ld object%s of old text not placed in a box, freed", objects, objects == 1 ? "" : "s");
    std::vector<t_jpatcher *> orphans;
    std::vector<t_symbol *> ids;
    for (auto it = e.opened.rbegin(); it != e.opened.rend(); ++it) {
        t_jpatcher *p = patcherForId(*it);
        if (p && !p->box && p != result && &p->ob != result && p != e.taken) {
            orphans.push_back(p);
            ids.push_back(*it);
        }
    }
    if (result && zov::live_object_contains(result) && liesIn(static_cast<t_object *>(result), orphans))
        result = nullptr;
    // A patcher that stays must not go on naming a freed one as the patcher it was made under.
    for (t_symbol *id : e.opened)
        if (t_jpatcher *p = patcherForId(id); p && std::find(orphans.begin(), orphans.end(), p) == orphans.end() &&
                                              std::find(orphans.begin(), orphans.end(), asPatcher(p->parent)) != orphans.end())
            p->parent = nullptr;
    long freed = 0;
    for (t_symbol *id : ids) {
        // Freeing one may have freed another: each is asked for by id again.
        t_jpatcher *p = patcherForId(id);
        if (!p)
            continue;
        if (g_zov_newest == p)
            g_zov_newest = nullptr;
        object_free(p);
        ++freed;
    }
    if (freed)
        error("patcher: %ld patcher%s of old text not closed or not placed in a box, freed", freed,
              freed == 1 ? "" : "s");
    return result;
}

using zov::sym;

/* The receivers and selectors pasted text may reach. */
bool pasteAllows(t_symbol *receiver, t_symbol *selector)
{
    static t_symbol *const poundN = sym("#N"), *const poundP = sym("#P"), *const poundB = sym("#B"),
                           *const patcher = sym("patcher"), *const zov = sym("zov"), *const v2 = sym("v2"),
                           *const vpatcher = sym("vpatcher"), *const connect = sym("connect");
    if (receiver == zov)
        return selector == v2;
    if (receiver == poundN)
        return selector == vpatcher;
    if (receiver == poundB)
        return true;
    if (receiver == poundP || receiver == patcher)
        return selector == connect || isOldFormMessage(selector);
    return false;
}

/* Pasted text is evaluated message by message, each checked against pasteAllows; what is
   refused is skipped, and one warning tells how many were (old clipboards carry lines of
   other programs). */
void evaluatePasted(t_binbuf *b, long argc, t_atom *argv)
{
    t_binbuf *one = reinterpret_cast<t_binbuf *>(binbuf_new());
    if (!one)
        return;
    long typeIndex = 0, valueOffset = 0, refused = 0;
    t_atom a;
    std::vector<t_atom> message;
    auto flush = [&]() {
        if (message.size() >= 2 && message[0].a_type == ATOM_SYMBOL && message[1].a_type == ATOM_SYMBOL &&
            pasteAllows(message[0].a_w.w_sym, message[1].a_w.w_sym)) {
            binbuf_clear(one);
            t_atom end{};
            end.a_type = ATOM_SEMICOLON;
            message.push_back(end);
            binbuf_insq(one, static_cast<long>(message.size()), message.data(), 1, 0);
            binbuf_make(one, argc, argv, nullptr);
        } else if (!message.empty()) {
            ++refused;
        }
        message.clear();
    };
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0) {
        if (a.a_type == ATOM_SEMICOLON)
            flush();
        else
            message.push_back(a);
    }
    flush();
    freeobject(reinterpret_cast<t_object *>(one));
    if (refused)
        warn("paste: %ld message%s of the pasted text ignored: not patcher text", refused, refused == 1 ? "" : "s");
}

t_symbol *symbolOf(const t_atom *a) { return atom_gettype(a) == ATOM_SYMBOL ? atom_getsym(a) : sym(""); }

} // namespace

namespace zov::patcher {

bool isOldFormMessage(t_symbol *s)
{
    static const char *const words[] = {"button", "toggle", "slider", "message", "newobj", "newex", "comment",
                                        "number", "flonum", "inlet", "outlet", "user", "bpatcher", "vpicture",
                                        "preset", "pop", "hidden", "fasten", "objectname", "background",
                                        "noclick", "origin", "setbglock", "lcolor", "brgb", "brgba", "window"};
    for (const char *w : words)
        if (s == gensym(w))
            return true;
    return false;
}

bool isBoxWord(t_symbol *s)
{
    static const char *const words[] = {"button", "toggle", "slider", "message", "newobj", "newex", "comment", "number",
                                        "flonum", "inlet", "outlet", "user", "bpatcher", "vpicture", "preset"};
    for (const char *w : words)
        if (s == gensym(w))
            return true;
    return false;
}

t_object *boxAtPlace(t_jpatcher *x, t_atom_long index)
{
    const t_atom_long count = linklist_getsize(x->boxes);
    if (index < 0 || index >= count)
        return nullptr;
    OldTextEvaluation *e = t_evaluation;
    if (!e)
        return static_cast<t_object *>(linklist_getindex(x->boxes, index));
    auto &cached = e->boxIndex;
    if (cached.patcher != x || cached.stamp != x->boxorder || static_cast<t_atom_long>(cached.boxes.size()) != count) {
        cached.boxes.resize(static_cast<size_t>(count));
        linklist_makearray(x->boxes, reinterpret_cast<void **>(cached.boxes.data()), count);
        cached.patcher = x;
        cached.stamp = x->boxorder;
    }
    return cached.boxes[static_cast<size_t>(index)];
}

void noteOpenedPatcher(t_object *patcher)
{
    if (t_evaluation && patcher && jpatcher_is_patcher(patcher))
        t_evaluation->opened.push_back(asPatcher(patcher)->patcherid);
}

void noteTakenPatcher(t_object *patcher)
{
    if (t_evaluation && patcher && jpatcher_is_patcher(patcher))
        t_evaluation->taken = asPatcher(patcher);
}

void noteObjectTakenOver(t_object *made)
{
    for (OldTextEvaluation *e = t_evaluation; e; e = e->outer)
        std::erase(e->made, made);
}

void *evaluateOldText(t_binbuf *b, long argc, t_atom *argv, bool loading)
{
    // "#P", "#B" and the loadbang queue are process-wide: one evaluation at a time.
    ConstructionLock hold;
    EvaluationScope scope(false);
    void *result = loading ? binbuf_loadeval(b, argc, argv, nullptr) : binbuf_make(b, argc, argv, nullptr);
    return freeOrphans(scope.state(), result);
}

void releaseOldText(t_jpatcher *x)
{
    freePendingVis(x);
}

} // namespace zov::patcher

extern "C" {

long jpatcher_pastefrombinbuf(t_jpatcher *x, t_binbuf *b, long pasting)
{
    if (!x || !b)
        return 0;
    ConstructionLock hold;
    ScopedDefaultPath path(static_cast<short>(x->vol));
    t_atom *arguments = zov::files::standardArguments();
    sym("patcher")->s_thing = x;
    x->oldfontnumber = -1;
    x->oldlinecount = 0;
    names().poundP->s_thing = x;
    {
        EvaluationScope scope(pasting != 0);
        if (pasting) {
            ScopedBinding waiting(sym("#PO"), x);
            evaluatePasted(b, 10, arguments);
        } else {
            binbuf_make(b, 10, arguments, nullptr);
        }
        // Nothing is handed on from here: a patcher the text made and no box took is freed.
        freeOrphans(scope.state(), nullptr);
    }
    names().poundP->s_thing = nullptr;
    x->oldfontnumber = -1;
    x->oldlinecount = 0;
    return 0;
}

void jpatcher_registerinternals(t_class *c)
{
    static const char *const words[] = {"button", "toggle", "slider", "message", "newobj", "newex", "comment", "number",
                                        "flonum", "inlet", "outlet", "user", "bpatcher", "vpicture", "preset"};
    for (const char *w : words)
        class_addmethod(c, zov::asMethod(&jpatcher_newinstance), w, ATOM_VARLIST, 0);
}

void *jpatcher_newinstance(t_jpatcher *x, t_symbol *word, long argc, t_atom *argv)
{
    if (!x || !word)
        return nullptr;
    static t_symbol *const user = sym("user"), *const com = sym("com"), *const comment = sym("comment"),
                           *const twobyte = sym("twobytecomment"), *const preset = sym("preset"),
                           *const presetBound = sym("_preset"), *const vpicture = sym("vpicture"),
                           *const fpic = sym("fpic"), *const newex = sym("newex"), *const newobj = sym("newobj");
    if (argc < 0 || !argv)
        argc = 0;
    t_symbol *classname = word;
    bool twobytecomment = false;
    if (word == user) {
        if (argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
            return nullptr;
        classname = atom_getsym(argv);
        ++argv;
        --argc;
        if (classname == com) {
            classname = comment;
            twobytecomment = true;
        }
    } else if (word == preset && presetBound->s_thing) {
        return nullptr;
    } else if (word == vpicture) {
        classname = fpic;
    }
    // Only an object box line adopts, and only the patcher the last "pop" handed on or an
    // object a "#N" line of this evaluation made and no box has taken: any other object (a stale
    // newest object) would be taken by a box and freed twice. An interface object is never
    // adopted (the box would free it); it is freed with the other orphans.
    t_object *handed = nullptr;
    if (word == newobj && t_evaluation) {
        auto *newest = static_cast<t_object *>(g_zov_newest);
        auto &made = t_evaluation->made;
        auto it = std::find(made.begin(), made.end(), newest);
        if (newest && it != made.end() && !class_is_ui(object_class(newest))) {
            handed = newest;
            made.erase(it);
        } else if (!newest || newest != t_evaluation->popped) {
            g_zov_newest = nullptr;
        }
    } else {
        g_zov_newest = nullptr;
    }
    if (t_evaluation)
        t_evaluation->popped = nullptr;

    ConstructionLock hold;
    ScopedBinding patcher(names().poundP, x);
    ScopedDefaultPath path(constructionPath(x));
    t_symbol *ns = x->classnamespace && x->classnamespace != names().empty ? x->classnamespace : names().box;
    t_class *c = class_findbyname_casefree(ns, classname);
    std::vector<t_atom> atoms;
    t_dictionary *d = nullptr;
    if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY)) {
        d = dictionary_new();
        dictionary_appendobject_flags(d, names().poundP, &x->ob, DICTIONARY_ENTRY_REFERENCE);
        if (classname == newex || classname == newobj) {
            jnewobj_stdargs(d, word, argc, argv);
            dictionary_readonly(d, 1);
            atoms.push_back(zov::objectAtom(d));
        } else {
            dictionary_readonly(d, 1);
            atoms.push_back(zov::objectAtom(d));
            if (twobytecomment)
                atoms.push_back(zov::symbolAtom(twobyte));
            atoms.insert(atoms.end(), argv, argv + argc);
        }
    } else {
        atoms.push_back(zov::objectAtom(&x->ob));
        if (twobytecomment)
            atoms.push_back(zov::symbolAtom(twobyte));
        atoms.insert(atoms.end(), argv, argv + argc);
    }
    auto *box = c ? static_cast<t_object *>(object_new_typed_flags(ns, c->c_sym, static_cast<long>(atoms.size()),
                                                                  atoms.data(), 0))
                  : nullptr;
    if (d)
        object_free(d);
    g_zov_newest = nullptr;
    // An object the box did not take (it became a box of another class, or failed) is still
    // this evaluation's to free.
    if (handed && (!box || jbox_get_object(box) != handed) && t_evaluation)
        t_evaluation->made.push_back(handed);
    if (!box) {
        t_dictionary *bogus = dictionary_new();
        t_atom rect[4];
        atom_setfloat(rect, argc > 0 ? atom_getfloat(argv) : 0);
        atom_setfloat(rect + 1, argc > 1 ? atom_getfloat(argv + 1) : 0);
        atom_setfloat(rect + 2, 100);
        atom_setfloat(rect + 3, 20);
        dictionary_appendatoms(bogus, sym("patching_rect"), 4, rect);
        box = jpatcher_makejuibogus(x, classname, bogus);
        object_free(bogus);
    }
    if (!box)
        return nullptr;
    if (x->offset[0] != 0 || x->offset[1] != 0) {
        t_rect r;
        if (jbox_get_patching_rect(box, &r) == ZOV_ERR_NONE) {
            r.x += x->offset[0];
            r.y += x->offset[1];
            jbox_set_patching_rect(box, &r);
        }
    }
    x->lastbox = box;
    jpatcher_appendnewobject(x, box);
    if (x->hidenext)
        jbox_set_hidden(box, 1);
    return box;
}

void *jpatcher_pop(t_jpatcher *x, long vis)
{
    if (!x)
        return nullptr;
    OldTextEvaluation *e = t_evaluation;
    const bool took = e && e->taken == x;
    // Only a patcher an evaluation opened and has not closed yet, or the target it took.
    if (!took && !(x->importing && x->oldformat && (!e || opened(*e, x))))
        return nullptr;
    if (took) {
        names().poundP->s_thing = nullptr;
        e->taken = nullptr;
        x->importing = 0;
        x->oldfontnumber = -1;
        return x;
    }
    names().poundP->s_thing = x->parent;
    names().poundB->s_thing = x->holder;
    if (vis && !g_dont_show_subpatchers && !sym("inhibit_subpatcher_vis")->s_thing)
        jpatcher_vis_imp(x, 1);
    x->importing = 0;
    x->oldfontnumber = -1;
    loadbang_queueobject(&x->ob);
    g_zov_newest = x;
    if (e)
        e->popped = &x->ob;
    return x;
}

void *jpatcher_hidden(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return nullptr;
    const long previous = x->hidenext;
    x->hidenext = 1;
    t_atom result;
    atom_setobj(&result, nullptr);
    t_symbol *selector = symbolOf(argv);
    // "hidden" after "hidden" runs the inner message directly: the nesting stays flat.
    static t_symbol *const hidden = sym("hidden");
    while (selector == hidden && argc > 1) {
        ++argv;
        --argc;
        selector = symbolOf(argv);
    }
    // Pasted text reaches only the old form's messages, through "hidden" too.
    const bool allowed = !(t_evaluation && t_evaluation->pasting) || isOldFormMessage(selector) ||
                         selector == sym("connect");
    void *made = nullptr;
    if (selector != hidden && allowed) {
        object_method_typed(x, selector, argc - 1, argv + 1, &result);
        made = atom_getobj(&result);
    }
    x->hidenext = previous;
    return made;
}

void jpatcher_fasten(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 0)
        return;
    x->lastline = nullptr;
    jpatcher_connect(x, sym("connect"), std::min(argc, 4L), argv);
    t_object *line = x->lastline;
    if (!line || argc <= 4)
        return;
    long extra = (argc - 4) & ~1L;
    if (extra <= 0)
        return;
    std::vector<t_atom> points(static_cast<size_t>(extra));
    for (long i = 0; i < extra; ++i)
        atom_setfloat(&points[static_cast<size_t>(i)], static_cast<double>(atom_getlong(argv + 4 + i)));
    object_attr_setvalueof(line, sym("midpoints"), extra, points.data());
}

void jpatcher_objectname(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return;
    auto *box = static_cast<t_object *>(sym("g_zov_newest_box")->s_thing);
    if (box && jpatcher_getjboxfromobj(nullptr, box) == box)
        jbox_set_varname(box, symbolOf(argv));
}

void jpatcher_background(t_jpatcher *x)
{
    if (t_object *box = x ? jpatcher_get_firstobject(x) : nullptr)
        jbox_set_background(box, 1);
}

void jpatcher_noclick(t_jpatcher *x)
{
    if (x && x->lastbox)
        jbox_set_ignoreclick(x->lastbox, 1);
}

void jpatcher_origin(t_jpatcher *, long, long) {}

void jpatcher_setbglock(t_jpatcher *x, long value)
{
    if (!x)
        return;
    x->bglocked = static_cast<char>(value);
    jpatcher_patchernotify(x, sym("bglocked"));
}

void jpatcher_lcolor(t_jpatcher *x, long n)
{
    if (!x || !x->lastline)
        return;
    t_jrgba c;
    if (n == 1)
        c = {0.6667, 0.6667, 0.6667, 1.0};
    else if (n >= 2)
        set_jrgba_from_boxcolor_index(static_cast<short>(n), &c);
    else
        jpatcher_getdefaultcolor(x, sym("default_plcolor"), &c);
    jpatchline_set_color(x->lastline, &c);
}

void jpatcher_brgba(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x)
        return;
    t_jrgba c = x->locked_bgcolor;
    atomstojrgba(argc, argv, &c);
    x->locked_bgcolor = c;
    jpatcher_patchernotify(x, sym("locked_bgcolor"));
    object_notify(x, sym("locked_bgcolor"), &c);
}

void jpatcher_brgb(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv)
{
    t_atom c[4];
    for (long i = 0; i < 3; ++i)
        atom_setfloat(c + i, i < argc && argv ? static_cast<double>(atom_getlong(argv + i)) / 255.0 : 0.0);
    atom_setfloat(c + 3, 1.0);
    jpatcher_brgba(x, s, 4, c);
}

t_atom_long jpatcher_getlinecount(t_jpatcher *x) { return x ? x->oldlinecount : 0; }

long jpatcher_getboxfont(t_jpatcher *x, short fontnumber, double *size, t_symbol **fontname)
{
    if (!x)
        return fontnumber;
    if (x->oldfontnumber == -1) {
        if (fontname)
            *fontname = fontinfo_getname(fontnumber);
        return fontnumber;
    }
    if (size)
        *size = fontinfo_getsize(static_cast<long>(x->oldfontsize));
    if (fontname) {
        if (x->oldfontnumber == -100 || x->oldfontnumber == 0) {
            t_symbol *named = fontinfo_getname(fontnumber);
            *fontname = named && named != names().empty ? named : x->oldfontname;
        } else {
            *fontname = x->oldfontname;
        }
    }
    return 0;
}

void jpatcher_appendvismessage(t_jpatcher *x, t_symbol *selector, long argc, t_atom *argv)
{
    if (!x || !selector)
        return;
    if (!x->pendingvis)
        x->pendingvis = linklist_new();
    std::vector<t_atom> atoms;
    atoms.push_back(zov::symbolAtom(selector));
    if (argc > 0 && argv)
        atoms.insert(atoms.end(), argv, argv + argc);
    linklist_append(x->pendingvis, atomarray_new(static_cast<long>(atoms.size()), atoms.data()));
}

void jpatcher_window(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *w = atom_getsym(argv);
    if (w == sym("linecount")) {
        if (argc > 1 && atom_gettype(argv + 1) == ATOM_LONG)
            x->oldlinecount = atom_getlong(argv + 1);
        return;
    }
    if (w == sym("setfont")) {
        if (argc < 2 || atom_gettype(argv + 1) != ATOM_SYMBOL)
            return;
        t_symbol *f = atom_getsym(argv + 1);
        t_symbol *font = f;
        bool mapped = false;
        if (f == sym("Sans Serif")) {
            font = x->fontname;
        } else {
            char buffer[256] = {0};
            if (t_symbol *m = fontmap_getmapping(f, buffer); m && m != names().empty && m != f) {
                font = m;
                mapped = true;
            }
        }
        if (mapped) {
            x->oldfontnumber = -200;
        } else {
            const long number = fontinfo_getnumber(font);
            x->oldfontnumber = static_cast<short>(number == -1 || number == 65535 ? -100 : number);
        }
        x->oldfontname = font;
        if (argc > 2 && (atom_gettype(argv + 2) == ATOM_LONG || atom_gettype(argv + 2) == ATOM_FLOAT))
            x->oldfontsize = atom_getfloat(argv + 2);
        return;
    }
    if (t_object *view = jpatcher_get_firstview(x)) {
        object_method(view, s, x, reinterpret_cast<void *>(argc), argv);
        return;
    }
    if (w == sym("getsize")) {
        auto **slot = static_cast<t_outlet **>(sym("g_thispatcher_out")->s_thing); // see jpatcher_path
        t_outlet *out = slot ? *slot : nullptr;
        if (!out)
            return;
        t_atom a[5];
        atom_setsym(a, sym("size"));
        atom_setlong(a + 1, static_cast<t_atom_long>(x->defrect.x));
        atom_setlong(a + 2, static_cast<t_atom_long>(x->defrect.y));
        atom_setlong(a + 3, static_cast<t_atom_long>(x->defrect.x + x->defrect.width));
        atom_setlong(a + 4, static_cast<t_atom_long>(x->defrect.y + x->defrect.height));
        outlet_anything(out, sym("window"), 5, a);
        return;
    }
    jpatcher_appendvismessage(x, s, argc, argv);
    if (x->oldformat)
        for (long i = 1; i < argc; ++i)
            if (atom_gettype(argv + i) == ATOM_SYMBOL && atom_getsym(argv + i) == sym("nogrow")) {
                x->statusbarvisible = 0;
                x->toolbarvisible = 0;
            }
}

} // extern "C"

namespace zov::patcher {

void addOldTextMessages(t_class *c)
{
    jpatcher_registerinternals(c);
    class_addmethod(c, zov::asMethod(&jpatcher_pop), "pop", ATOM_LONG_OPT, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_hidden), "hidden", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_fasten), "fasten", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_objectname), "objectname", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_background), "background", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_noclick), "noclick", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_origin), "origin", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_setbglock), "setbglock", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_lcolor), "lcolor", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_brgb), "brgb", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_brgba), "brgba", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_window), "window", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_getlinecount), "getlinecount", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_scale), "scale", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_scalefonts), "scalefonts", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_view), "view", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_dumpboxes), "dumpboxes", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_error), "error", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_errorwithlink), "errorwithlink", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_path), "path", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_fullscreen), "fullscreen", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_topmost), "topmost", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_savewindow), "savewindow", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_wclose), "wclose", 0);
    class_addmethod(c, zov::asMethod(&jpatcher_setundoredopos), "setundoredopos", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_extension), "extension", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_allowmod), "allowmod", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_script), "script", ATOM_VARLIST, 0);
}

} // namespace zov::patcher

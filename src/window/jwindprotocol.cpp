/* The older "window" protocol: flag words and a rectangle queued by "window" messages and
   applied together by "exec" (the native window rebuilt at most once), size limits, the
   answers through "thispatcher"'s outlet, and "savewindow", which writes the window's state
   back as such messages. Everything here comes from files and scripts: rectangles are clamped
   to X11's 16-bit range, negative sizes become 0, NaN leaves the window where it is, and a
   21st queued flag is dropped. */
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "window/jwindrecord.h"
#include "window/toplevelwindow.h"

namespace zov::window {

namespace {

// Floor and ceiling for the limits limitsFrom computes, so no minimum can be set below 50 and no
// maximum above 32768.
constexpr double kLimitMin = 50, kLimitMax = 32768;

// Words wait here in the order they arrive until jwExec applies them, so of two opposite words the
// later one wins.
void queueFlag(t_jwind *x, t_symbol *flag)
{
    if (x->pendingcount < kMaxPendingFlags)
        x->pendingflags[x->pendingcount++] = flag;
}

void jwFlags(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    // Reading stops at the first atom that is not a symbol, but the words before it stay queued:
    // "grow 3 close" queues just "grow".
    for (long i = 0; i < argc && argv; ++i) {
        if (atom_gettype(argv + i) != ATOM_SYMBOL)
            break;
        queueFlag(x, atom_getsym(argv + i));
    }
}

void jwTitle(t_jwind *x) { queueFlag(x, sym("title")); }
void jwNoTitle(t_jwind *x) { queueFlag(x, sym("notitle")); }
void jwMenu(t_jwind *x) { queueFlag(x, sym("menu")); }
void jwNoMenu(t_jwind *x) { queueFlag(x, sym("nomenu")); }

void jwZoom(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    // Only a nonzero integer maximises. A float such as 1.0, a symbol or a missing argument counts
    // as off and queues "restore".
    const bool on = argc > 0 && argv && atom_gettype(argv) == ATOM_LONG && atom_getlong(argv) != 0;
    queueFlag(x, sym(on ? "maximize" : "restore"));
}

// Limits a coordinate to -32768..32767, so an infinity ends at one of the bounds. NaN would pass
// straight through, which is why the callers test for it first.
double clamp16(double v) { return std::clamp(v, double(SHRT_MIN), double(SHRT_MAX)); }

/* left, top, right, bottom → the pending rectangle (x, y, width, height). */
void queueRect(t_jwind *x, long argc, t_atom *argv, char kind)
{
    if (argc != 4 || !argv)
        return;
    double v[4];
    // All four atoms are checked before anything is written to the record, so a bad last atom
    // leaves an earlier pending rectangle intact.
    for (int i = 0; i < 4; ++i) {
        const long type = atom_gettype(argv + i);
        if (type != ATOM_LONG && type != ATOM_FLOAT)
            return;
        v[i] = atom_getfloat(argv + i);
        if (std::isnan(v[i]))
            return;
    }
    // The edges are clamped before the subtraction and the difference again after it, because two
    // valid edges can lie up to 65535 apart. Left 100.5 and right 300.2 give 199.7, stored as 199;
    // left 300 and right 100 give -200, stored as 0.
    const double width = std::clamp(std::trunc(clamp16(v[2]) - clamp16(v[0])), 0.0, double(SHRT_MAX));
    const double height = std::clamp(std::trunc(clamp16(v[3]) - clamp16(v[1])), 0.0, double(SHRT_MAX));
    for (int i = 0; i < 2; ++i) {
        // The copy keeps the atom's own type, and the clamped value is then written over it in
        // that type. A float left edge of 10.5 therefore keeps its fraction, while width and
        // height become integers.
        x->pendingrect[i] = argv[i];
        if (atom_gettype(argv + i) == ATOM_FLOAT)
            atom_setfloat(x->pendingrect + i, clamp16(v[i]));
        else
            atom_setlong(x->pendingrect + i, static_cast<t_atom_long>(clamp16(v[i])));
    }
    atom_setlong(x->pendingrect + 2, static_cast<t_atom_long>(width));
    atom_setlong(x->pendingrect + 3, static_cast<t_atom_long>(height));
    // There is one rectangle slot for both words, so a later "size" or "windowrect" replaces
    // whichever was pending, and this mark tells jwExec which owner attribute to set.
    x->pendingkind = kind;
}

void jwSize(t_jwind *x, t_object *, long argc, t_atom *argv) { queueRect(x, argc, argv, 1); }
void jwWindowRect(t_jwind *x, t_object *, long argc, t_atom *argv) { queueRect(x, argc, argv, 2); }

struct Limits {
    int minW, minH, maxW, maxH;
};

// Missing and NaN arguments take the fallback. For example, 200 20 100 gives a minimum of 200 by
// 50 (20 is raised to the floor), a maximum width of 200 (100 would be below the minimum) and a
// maximum height of 32768.
Limits limitsFrom(long argc, t_atom *argv)
{
    auto arg = [&](long i, double fallback) {
        if (i >= argc || !argv)
            return fallback;
        const double v = atom_getfloat(argv + i);
        return std::isnan(v) ? fallback : v;
    };
    Limits l{};
    l.minW = static_cast<int>(std::clamp(arg(0, kLimitMin), kLimitMin, kLimitMax));
    l.minH = static_cast<int>(std::clamp(arg(1, kLimitMin), kLimitMin, kLimitMax));
    // Each maximum is cut to the ceiling first and then raised to its minimum, so the result
    // cannot hold a maximum smaller than its minimum.
    l.maxW = static_cast<int>(std::max(double(l.minW), std::min(arg(2, kLimitMax), kLimitMax)));
    l.maxH = static_cast<int>(std::max(double(l.minH), std::min(arg(3, kLimitMax), kLimitMax)));
    return l;
}

void jwConstrain(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    const Limits l = limitsFrom(argc, argv);
    // Limits take effect at once; unlike flags and rectangles they do not wait for jwExec.
    if (x->window)
        x->window->childConstrainer().setSizeLimits(l.minW, l.minH, l.maxW, l.maxH);
    // Zeros mean that no content limits are in force, which makes jwindSaveWindow write
    // "constrain" from the window's constrainer instead of "constraincontent".
    std::fill(std::begin(x->contentlimits), std::end(x->contentlimits), 0);
}

void jwConstrainContent(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    const Limits l = limitsFrom(argc, argv);
    // The limits are recorded without the frame, and even when there is no window yet, so that
    // saving writes back the content sizes that were asked for and not sizes grown by a border.
    x->contentlimits[0] = l.minW;
    x->contentlimits[1] = l.minH;
    x->contentlimits[2] = l.maxW;
    x->contentlimits[3] = l.maxH;
    if (!x->window)
        return;
    // The constrainer works on the whole window, so the frame is added: a content minimum of 200
    // with 4 pixels of frame on each side becomes 208.
    const juce::BorderSize<int> b = x->window->frameBorder();
    x->window->childConstrainer().setSizeLimits(l.minW + b.getLeftAndRight(), l.minH + b.getTopAndBottom(),
                                                l.maxW + b.getLeftAndRight(), l.maxH + b.getTopAndBottom());
}

void setOwn(t_jwind *x, const char *attr, long value) { object_attr_setlong(x, sym(attr), value); }

/* One flag word: sets the window object's own attribute; unknown words are ignored. */
void applyFlag(t_jwind *x, t_symbol *flag)
{
    struct Word {
        const char *on, *off, *attr;
    };
    static const Word words[] = {{"float", "nofloat", "floating"}, {"title", "notitle", "hastitlebar"},
                                 {"zoom", "nozoom", "haszoom"},     {"close", "noclose", "hasclose"},
                                 {"minimize", "nominimize", "hasminimize"},
                                 {"hud", "nohud", "ishud"},         {"menu", "nomenu", "hasmenu"}};
    // Growing and the two scroll bars go together, so one word sets three attributes.
    if (flag == sym("grow") || flag == sym("nogrow")) {
        const long on = flag == sym("grow");
        for (const char *attr : {"hasgrow", "hashorizscroll", "hasvertscroll"})
            setOwn(x, attr, on);
        return;
    }
    // These change whether the window is zoomed now, whereas "zoom" and "nozoom" in the table set
    // "haszoom".
    if (flag == sym("maximize") || flag == sym("restore")) {
        setOwn(x, "zoomed", flag == sym("maximize"));
        return;
    }
    for (const Word &w : words) {
        if (flag == sym(w.on) || flag == sym(w.off)) {
            setOwn(x, w.attr, flag == sym(w.on));
            return;
        }
    }
}

void jwExec(t_jwind *x)
{
    // The rectangle goes to the owner before any flag is applied. Without an owner it is dropped,
    // since the mark is cleared either way.
    if (x->pendingkind && x->owner)
        object_attr_setvalueof(x->owner, sym(x->pendingkind == 2 ? "windowrect" : "rect"), 4, x->pendingrect);
    x->pendingkind = 0;
    if (x->window)
        x->window->beginBatch();
    // The count is read again on each turn, and it is reset only after the loop.
    for (t_atom_long i = 0; i < x->pendingcount; ++i)
        applyFlag(x, x->pendingflags[i]);
    x->pendingcount = 0;
    if (x->window)
        x->window->endBatch();
}

/* The answers go out of the "thispatcher" whose message is running, when there is one. */
void answer(long argc, t_atom *argv)
{
    // The symbol is bound to the address of an outlet pointer, not to the outlet itself, hence the
    // extra dereference. With nothing bound, or a null outlet, the answer is dropped.
    void *bound = gensym("g_thispatcher_out")->s_thing;
    t_outlet *out = bound ? *static_cast<t_outlet **>(bound) : nullptr;
    if (out)
        outlet_anything(out, sym("window"), static_cast<short>(argc), argv);
}

void answerSymbol(const char *word)
{
    t_atom a;
    atom_setsym(&a, sym(word));
    answer(1, &a);
}

/* word left top right bottom, right and bottom from truncated x + width and y + height */
void answerEdges(const char *word, const double r[4])
{
    t_atom a[5];
    atom_setsym(a, sym(word));
    const auto t = [](double v) { return static_cast<t_atom_long>(std::isfinite(v) ? std::trunc(clamp16(v)) : 0); };
    atom_setlong(a + 1, t(r[0]));
    atom_setlong(a + 2, t(r[1]));
    // Position and size are truncated separately and then added: x 10.6 and width 20.6 answer 10 +
    // 20 = 30. The sum is not clamped again, so an edge can exceed 32767.
    atom_setlong(a + 3, t(r[0]) + t(r[2]));
    atom_setlong(a + 4, t(r[1]) + t(r[3]));
    answer(5, a);
}

// Without a window every bit reads as unset, so jwGetTitle then answers "title" and jwGetFlags
// answers the five negative words.
bool hasStyle(t_jwind *x, int bit) { return x->window && (x->window->styleFlags() & bit); }

void jwGetTitle(t_jwind *x) { answerSymbol(hasStyle(x, kStyleNoTitle) ? "notitle" : "title"); }

void jwGetSize(t_jwind *x, t_object *patcher)
{
    double r[4] = {0, 0, 0, 0};
    // With neither an owner nor a patcher the answer is four zeros.
    if (x->owner)
        object_attr_getdouble_array(x->owner, sym("rect"), 4, r);
    else if (patcher)
        object_attr_getdouble_array(patcher, sym("defrect"), 4, r);
    answerEdges("size", r);
}

void jwGetWindowRect(t_jwind *x)
{
    double r[4] = {0, 0, 0, 0};
    if (x->owner)
        object_attr_getdouble_array(x->owner, sym("windowrect"), 4, r);
    answerEdges("windowrect", r);
}

void jwGetVisibleCanvasRect(t_jwind *x)
{
    double r[4] = {0, 0, 0, 0};
    // An owner that does not give exactly four values gets no answer at all, while a window
    // without an owner answers zeros.
    if (x->owner && object_attr_getdouble_array(x->owner, sym("visiblecanvasrect"), 4, r) != 4)
        return;
    answerEdges("visiblecanvasrect", r);
}

void jwGetFlags(t_jwind *x)
{
    t_atom a[6];
    atom_setsym(a, sym("flags"));
    const struct {
        int bit;
        const char *on, *off;
    } words[] = {{kStyleResizable, "grow", "nogrow"},
                 {kStyleClose, "close", "noclose"},
                 {kStyleMaximise, "zoom", "nozoom"},
                 {kStyleFloating, "float", "nofloat"},
                 {kStyleMinimise, "minimize", "nominimize"}};
    // The answer comes from the window's current style bits, so words still queued for jwExec do
    // not show in it.
    for (int i = 0; i < 5; ++i)
        atom_setsym(a + 1 + i, sym(hasStyle(x, words[i].bit) ? words[i].on : words[i].off));
    answer(6, a);
}

/* "window" word atoms...: "jw_" + word with the rest; the view passes it on as typed. */
void jwindWindow(t_jwind *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL) {
        error("patcher: window: bad arguments");
        return;
    }
    // The prefix confines messages to methods named for this protocol: "size" finds "jw_size", but
    // "savewindow" becomes "jw_savewindow" and does not reach the saving method. A word with no
    // method is ignored silently.
    const std::string name = std::string("jw_") + atom_getsym(argv)->s_name;
    using Word = void (*)(t_jwind *, t_object *, long, t_atom *);
    if (method m = zgetfn(&x->ob, sym(name.c_str())))
        reinterpret_cast<Word>(reinterpret_cast<void (*)()>(m))(
            x, x->owner ? object_attr_getobj(x->owner, sym("patcher")) : nullptr, argc - 1, argv + 1);
}

/* r "window" word args... */
void insert(void *b, t_symbol *r, const char *word, long argc, const t_atom *args)
{
    // Room for the three leading atoms and nine arguments; the loop and the count passed on below
    // both stop at nine and must change together with this size.
    t_atom a[12];
    atom_setsym(a, r);
    atom_setsym(a + 1, sym("window"));
    atom_setsym(a + 2, sym(word));
    for (long i = 0; i < argc && i < 9; ++i)
        a[3 + i] = args[i];
    binbuf_insert(b, nullptr, 3 + std::min(argc, 9L), a);
}

bool attr(t_jwind *x, const char *name) { return object_attr_getlong(x, sym(name)) != 0; }

// Writes the messages in an order that can be replayed: flags, limits, size and title first, then
// the "exec" that applies what was queued.
void *jwindSaveWindow(t_jwind *x, void *b, t_symbol *r)
{
    if (!x->window || !b || !r)
        return nullptr;
    const struct {
        const char *attr, *on, *off;
    } words[] = {{"hasgrow", "grow", "nogrow"},       {"hasclose", "close", "noclose"},
                 {"haszoom", "zoom", "nozoom"},       {"floating", "float", "nofloat"},
                 {"hasmenu", "menu", "nomenu"},       {"hasminimize", "minimize", "nominimize"}};
    t_atom flags[6];
    for (int i = 0; i < 6; ++i)
        atom_setsym(flags + i, sym(attr(x, words[i].attr) ? words[i].on : words[i].off));
    insert(b, r, "flags", 6, flags);
    t_atom limits[4];
    // limitsFrom never yields less than 50, so a nonzero entry means that content limits were set.
    if (std::any_of(std::begin(x->contentlimits), std::end(x->contentlimits), [](int32_t v) { return v != 0; })) {
        for (int i = 0; i < 4; ++i)
            atom_setlong(limits + i, x->contentlimits[i]);
        insert(b, r, "constraincontent", 4, limits);
    } else if (x->window->hasChildConstrainer()) {
        const ChildComponentBoundsConstrainer &c = x->window->childConstrainer();
        atom_setlong(limits, c.getMinimumWidth());
        atom_setlong(limits + 1, c.getMinimumHeight());
        atom_setlong(limits + 2, c.getMaximumWidth());
        atom_setlong(limits + 3, c.getMaximumHeight());
        insert(b, r, "constrain", 4, limits);
    }
    const juce::Rectangle<int> shown = x->window->reportedBounds();
    double rect[4] = {double(shown.getX()), double(shown.getY()), double(shown.getWidth()), double(shown.getHeight())};
    // The owner's "rect" replaces the window's reported bounds, which remain the fallback for a
    // window without an owner.
    if (x->owner)
        object_attr_getdouble_array(x->owner, sym("rect"), 4, rect);
    t_atom edges[4];
    const auto t = [](double v) { return static_cast<t_atom_long>(std::isfinite(v) ? std::trunc(clamp16(v)) : 0); };
    atom_setlong(edges, t(rect[0]));
    atom_setlong(edges + 1, t(rect[1]));
    // Here the sum is truncated and clamped, unlike in answerEdges: x 10.6 and width 20.6 give
    // 31.2, saved as 31, and x 32000 with width 1000 is saved with a right edge of 32767.
    atom_setlong(edges + 2, t(rect[0] + rect[2]));
    atom_setlong(edges + 3, t(rect[1] + rect[3]));
    insert(b, r, "size", 4, edges);
    insert(b, r, attr(x, "hastitlebar") ? "title" : "notitle", 0, nullptr);
    // This must come last: on reading back, the size and the flag words only queue until "exec"
    // arrives.
    insert(b, r, "exec", 0, nullptr);
    return nullptr;
}

} // namespace

void addOlderProtocol(t_class *c)
{
    class_addmethod(c, asMethod(&jwindWindow), "window", ATOM_VARLIST, 0);
    // Each name here must be "jw_" plus the word as typed, because jwindWindow builds its lookup
    // that way; a new word needs just its function and a row.
    const struct {
        method m;
        const char *name;
    } rows[] = {{asMethod(&jwFlags), "jw_flags"},
                {asMethod(&jwTitle), "jw_title"},
                {asMethod(&jwNoTitle), "jw_notitle"},
                {asMethod(&jwMenu), "jw_menu"},
                {asMethod(&jwNoMenu), "jw_nomenu"},
                {asMethod(&jwZoom), "jw_zoom"},
                {asMethod(&jwSize), "jw_size"},
                {asMethod(&jwWindowRect), "jw_windowrect"},
                {asMethod(&jwConstrain), "jw_constrain"},
                {asMethod(&jwConstrainContent), "jw_constraincontent"},
                {asMethod(&jwExec), "jw_exec"},
                {asMethod(&jwGetTitle), "jw_gettitle"},
                {asMethod(&jwGetSize), "jw_getsize"},
                {asMethod(&jwGetWindowRect), "jw_getwindowrect"},
                {asMethod(&jwGetVisibleCanvasRect), "jw_getvisiblecanvasrect"},
                {asMethod(&jwGetFlags), "jw_getflags"},
                {asMethod(&jwindSaveWindow), "savewindow"}};
    for (const auto &row : rows)
        class_addmethod(c, row.m, row.name, ATOM_NOTCALLABLE, 0);
}

} // namespace zov::window

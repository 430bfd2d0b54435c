/* The application's own preference rows.

   One table, in the Preferences window's order. On/off rows keep their value in a byte here (or
   in the owner's byte where the owner has one) and the layers that act on them read the
   attribute of "zov" by name; the other rows read and write the setting of their owner, so the
   saved value is always the current one. A row sharing its name with a message of "zov" is
   reached as a message by dispatch and as an attribute by the preferences file and the window.

   Values from files and patchers are not trusted: float rows ignore non-finite values, the
   rows with a list of choices keep their value on one they do not list, counts below their
   least are raised or ignored as the owner needs. The scheduler's rows go through the
   scheduler's atomic setters, so a row set on any thread races no timer read. */
#include "app/applicationpreferences.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/interfacetranslation.h"
#include "app/preferences.h"
#include "app/zovcommandmessages.h"
#include "app/zovdocmessages.h"
#include "app/zovobject.h"
#include "app/zovtimingmessages.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/preferencesfolder.h"
#include "graphics/jfont.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/templates.h"
#include "projects/project.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "time/timerthread.h"
#include "view/snapping.h"

namespace zov::app {

namespace {

using zov::sym;

/* The on/off flags the application owns; the layers that act on them read "zov" by name. */
char g_autofixwidth = 1;
// kRows stores the address of each of these bytes and passes it to the attribute code, so they
// must stay at file scope. The initialiser is the value a row has until something sets it.
char g_segpatchcords = 0;
char g_assistance = 1;
char g_autoconnectbymouse = 0;
char g_patchingmechanics = 1;
char g_zovatstartup = 1;
char g_filebrowseratstartup = 0;
char g_helpinlockedpatchers = 0;
char g_autoboxedit = 0;
char g_selecttextonclick = 0;
char g_probeenable = 0;
// The one flag here that also has a notify function: schedStopChanged passes its new value on to
// the scheduler.
char g_disableschedstop = 0;
char g_autocompletionspace = 1;
char g_imprintdefaults = 0;
char g_checkforupdates = 1;
char g_restorewindows = 1;
char g_showpatcherstyle = 0;
char g_prioritizepatchlines = 0;
char g_savesingletons = 1;

/* The stored values of rows whose owner keeps none of its own. */
std::atomic<t_atom_long> g_exportDpi{72};
// A period, not a frequency: 1000 / 33.333333 is about 30 refreshes a second.
std::atomic<double> g_refreshPeriod{33.333333};
// preferences_defaults sets the same 350 through the "wiggletime" attribute, so a new default has
// to be changed in both places.
std::atomic<t_atom_long> g_wiggleMs{350};
// Null means that nothing has been set yet. keptSymbolGet then looks up the row's initial text
// when it is asked, so no symbol has to be made during static initialisation.
std::atomic<t_symbol *> g_crashRecovery{nullptr};
std::atomic<t_symbol *> g_videoEngine{nullptr};

// Null until setFolderOpener is called; workspaceReveal then falls back on launchBrowser.
std::atomic<FolderOpener> g_folderOpener{nullptr};


using Getter = t_zov_err (*)(t_object *x, t_object *attr, long *argc, t_atom **argv);
using Setter = t_zov_err (*)(t_object *x, t_object *attr, long argc, t_atom *argv);

// The last step of each getter in the table, reached through answerLong, answerFloat or
// answerSymbol. The result is always a single atom, written only once atom_alloc has provided room
// for it; if that fails, the caller gets the generic error and no value.
t_zov_err answerAtom(long *argc, t_atom **argv, const t_atom &value)
{
    char allocated = 0;
    if (atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    **argv = value;
    return ZOV_ERR_NONE;
}

t_zov_err answerLong(long *argc, t_atom **argv, t_atom_long value)
{
    t_atom a;
    atom_setlong(&a, value);
    return answerAtom(argc, argv, a);
}

t_zov_err answerFloat(long *argc, t_atom **argv, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return answerAtom(argc, argv, a);
}

// A null symbol is answered as the empty symbol, so a reader of the atom never meets a null
// pointer.
t_zov_err answerSymbol(long *argc, t_atom **argv, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value ? value : gensym(""));
    return answerAtom(argc, argv, a);
}

// Looks at the first atom alone and takes no text, so a symbol spelling "72" is not a number. The
// setters that use it leave their value as it was on such input and still answer ZOV_ERR_NONE, so
// a bad value is dropped without an error.
bool hasNumber(long argc, t_atom *argv)
{
    return argc > 0 && argv && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT);
}

/* The first atom as a finite number; false for none, a symbol, NaN or an infinity. */
bool finiteArgument(long argc, t_atom *argv, double *value)
{
    if (!hasNumber(argc, argv))
        return false;
    *value = atom_getfloat(argv);
    // The number has already been written to *value by now, even when the answer is false, so
    // callers must test the result before using it.
    return std::isfinite(*value);
}

// Null stands for both "no argument" and "not a symbol". Most callers then keep their value, but
// proxySet takes it as a request to clear.
t_symbol *symbolArgument(long argc, t_atom *argv)
{
    return argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
}

/* "export_dpi": one of the listed resolutions. */
t_zov_err exportDpiGet(t_object *, t_object *, long *argc, t_atom **argv) { return answerLong(argc, argv, g_exportDpi); }
t_zov_err exportDpiSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (!hasNumber(argc, argv))
        return ZOV_ERR_NONE;
    const t_atom_long dpi = atom_getlong(argv);
    // The same four numbers are listed as text in addChoices, and the two lists must agree. A set
    // of 200, say, leaves the stored resolution alone.
    if (dpi == 72 || dpi == 96 || dpi == 150 || dpi == 300)
        g_exportDpi = dpi;
    return ZOV_ERR_NONE;
}

t_zov_err nativeTextGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    return answerLong(argc, argv, jgraphics_getnativetextrendering() ? 1 : 0);
}
t_zov_err nativeTextSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (hasNumber(argc, argv))
        jgraphics_setnativetextrendering(atom_getlong(argv) != 0 ? 1 : 0);
    return ZOV_ERR_NONE;
}

/* Float rows over a setting read and written through a function pair. */
template <double (*read)(), void (*write)(double)>
t_zov_err finiteGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    return answerFloat(argc, argv, read());
}
// The function pair is a template argument, so each pair yields its own plain function that fits
// the table's Setter pointer. The getter takes the same pair although it calls just the reading
// half. Limits on finite values are left to the write function.
template <double (*read)(), void (*write)(double)>
t_zov_err finiteSet(t_object *, t_object *, long argc, t_atom *argv)
{
    double value = 0;
    if (finiteArgument(argc, argv, &value))
        write(value);
    return ZOV_ERR_NONE;
}

double subpixelHeight() { return jgraphics_getmaxcharheightforsubpixelantialiasing(); }
// The row is declared "float32" and the graphics call takes a float, hence the narrowing from the
// double that finiteSet works with.
void setSubpixelHeight(double h) { jgraphics_setmaxcharheightforsubpixelantialiasing(static_cast<float>(h)); }
// The scheduler has one call for both directions: here it gets a place for the current value and
// -1.0 as a value that is not meant to be set, while setSlop passes null for the place and a real
// value. The two together have the shape finiteGet and finiteSet need.
double slop()
{
    double ms = 0;
    sched_setslop(&ms, -1.0);
    return ms;
}
void setSlop(double ms) { sched_setslop(nullptr, ms); }

/* "refreshrate": the period in milliseconds; a set without a value passes the stored one
   again (after the window layer started, say). */
t_zov_err refreshRateGet(t_object *, t_object *, long *argc, t_atom **argv) { return answerFloat(argc, argv, g_refreshPeriod); }
// Three cases. A set of 16.0 stores 16.0 and hands it to the window layer; a symbol or a NaN
// changes nothing; a set with no atoms skips the store and hands over the period already kept,
// 33.333333 at first.
t_zov_err refreshRateSet(t_object *, t_object *, long argc, t_atom *argv)
{
    double period = 0;
    // The count is tested first because finiteArgument is also false for an empty set, which must
    // go on to the call below and not return here.
    if (argc > 0 && !finiteArgument(argc, argv, &period))
        return ZOV_ERR_NONE;
    if (argc > 0)
        g_refreshPeriod = period;
    jgraphics_setwindowrefreshperiod(g_refreshPeriod);
    return ZOV_ERR_NONE;
}

// The row is named "seteventinterval" while the value lives in the "eventinterval" attribute of
// the same object. The names must stay different, or this getter would end up calling itself.
t_zov_err eventIntervalGet(t_object *x, t_object *, long *argc, t_atom **argv)
{
    return answerLong(argc, argv, object_attr_getlong(x, sym("eventinterval")));
}
t_zov_err eventIntervalSet(t_object *x, t_object *, long argc, t_atom *argv)
{
    // Values below the least are raised, not ignored: 0 and -20 both become 1. The template
    // argument is spelled out so that the literal 1 and the atom's integer have one type.
    if (hasNumber(argc, argv))
        object_attr_setlong(x, sym("eventinterval"), std::max<t_atom_long>(1, atom_getlong(argv)));
    return ZOV_ERR_NONE;
}

/* The three throttles: read with -1; each setter ignores values below 1 itself. */
using Throttle = void (*)(long value, long *old);
// These wrappers give the three calls exactly the Throttle signature, so that each can be a
// template argument of throttleGet and throttleSet.
void pollThrottle(long value, long *old) { sched_setpollthrottle(value, old); }
void queueThrottle(long value, long *old) { sched_setqueuethrottle(value, old); }
void redrawThrottle(long value, long *old) { sysqelem_setthrottle(value, old); }

template <Throttle throttle>
t_zov_err throttleGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    // Starts at 0 so that a defined number is answered even if the call writes nothing.
    long n = 0;
    throttle(-1, &n);
    return answerLong(argc, argv, n);
}
template <Throttle throttle>
t_zov_err throttleSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (hasNumber(argc, argv)) {
        const t_atom_long n = atom_getlong(argv);
        // The lower bound also keeps -1, the value throttleGet reads with, from being sent by a
        // set. The upper bound makes the cast exact where long is narrower than t_atom_long.
        if (n >= 1 && n <= LONG_MAX)
            throttle(static_cast<long>(n), nullptr);
    }
    return ZOV_ERR_NONE;
}

/* Rows over an attribute of "zov" itself. Choice rows keep their value on one not listed. */
template <const char *attribute, t_atom_long choices>
t_zov_err choiceGet(t_object *x, t_object *, long *argc, t_atom **argv)
{
    // The number of choices plays no part in reading: the attribute's value is answered as it
    // stands. The parameter is there so that the get and set of a row are written with the same
    // arguments.
    return answerLong(argc, argv, object_attr_getlong(x, sym(attribute)));
}
// A count of 0 marks an on/off row, where any nonzero number becomes 1: a set of 7 stores 1. With
// a count of 3 the values 0, 1 and 2 are stored, while 3 or -1 leaves the attribute alone. The
// count must match the number of texts that addChoices gives the row.
template <const char *attribute, t_atom_long choices>
t_zov_err choiceSet(t_object *x, t_object *, long argc, t_atom *argv)
{
    if (!hasNumber(argc, argv))
        return ZOV_ERR_NONE;
    const t_atom_long v = atom_getlong(argv);
    if (choices == 0)
        object_attr_setlong(x, sym(attribute), v != 0 ? 1 : 0);
    else if (v >= 0 && v < choices)
        object_attr_setlong(x, sym(attribute), v);
    return ZOV_ERR_NONE;
}

template <const char *attribute>
t_zov_err durationGet(t_object *x, t_object *, long *argc, t_atom **argv)
{
    return answerFloat(argc, argv, object_attr_getfloat(x, sym(attribute)));
}
// Unlike choiceSet, this checks nothing but that the number is finite; the value then goes to the
// attribute of "zov" as it is.
template <const char *attribute>
t_zov_err durationSet(t_object *x, t_object *, long argc, t_atom *argv)
{
    double ms = 0;
    if (finiteArgument(argc, argv, &ms))
        object_attr_setfloat(x, sym(attribute), ms);
    return ZOV_ERR_NONE;
}

// Named arrays because a string literal cannot be a template argument, while the address of an
// object with static storage can. Each text is the attribute of "zov" that holds the value, not
// the name of the row, which has "set" in front.
constexpr char kMixerGBitMode[] = "mixergbitmode";
constexpr char kMixerParallel[] = "mixerparallel";
constexpr char kMixerLatency[] = "mixerlatency";
constexpr char kMixerRampTime[] = "mixerramptime";
constexpr char kScrollbarMode[] = "scrollbarmode";

/* The default folders of new projects: devices 0 for projects, 1 for device projects. */
template <long devices>
t_zov_err projectsFolderGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    // Starts empty, so the row answers the empty symbol if no folder is filled in.
    char text[MAX_PATH_CHARS] = "";
    project_getdefaultpotentialpath(text, devices);
    return answerSymbol(argc, argv, gensym(text));
}
template <long devices>
t_zov_err projectsFolderSet(t_object *, t_object *, long argc, t_atom *argv)
{
    t_symbol *folder = symbolArgument(argc, argv);
    // The longest name taken is MAX_PATH_CHARS - 1 characters, which leaves room for the closing
    // zero. A longer one is ignored, since cutting it short would name a different folder.
    if (!folder || std::strlen(folder->s_name) >= MAX_PATH_CHARS)
        return ZOV_ERR_NONE;
    // A copy is passed on, so the symbol's own text, shared by all users of that symbol, is not
    // handed out as a writable buffer.
    char text[MAX_PATH_CHARS];
    std::snprintf(text, sizeof text, "%s", folder->s_name);
    project_setdefaultpotentialpath(text, devices);
    return ZOV_ERR_NONE;
}

/* Until the web engine's proxy file is read, the proxy is the one "zov" keeps. */
t_zov_err proxyGet(t_object *x, t_object *, long *argc, t_atom **argv)
{
    return answerSymbol(argc, argv, object_attr_getsym(x, sym("zovurlproxy")));
}
t_zov_err proxySet(t_object *x, t_object *, long argc, t_atom *argv)
{
    t_symbol *proxy = symbolArgument(argc, argv);
    // This differs from the other symbol rows: a set without a symbol, including one with a
    // number, does not keep the old value but clears the proxy.
    object_attr_setsym(x, sym("zovurlproxy"), proxy ? proxy : gensym(""));
    return ZOV_ERR_NONE;
}

/* Symbol rows whose value is kept here until set: "crashrecovery" (the editing log reads it),
   "videoengine". Any symbol is taken; "Never" is the one mode the log tells apart. */
template <std::atomic<t_symbol *> *stored, const char *initial>
t_zov_err keptSymbolGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    // Loaded once, so that the null test and the answer use the same pointer even if another
    // thread stores a new one in between.
    t_symbol *s = stored->load();
    return answerSymbol(argc, argv, s ? s : gensym(initial));
}
template <std::atomic<t_symbol *> *stored, const char *initial>
t_zov_err keptSymbolSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (t_symbol *s = symbolArgument(argc, argv))
        stored->store(s);
    return ZOV_ERR_NONE;
}

// The initial texts of the two kept rows, named arrays for the same reason as the attribute names
// above. Each also appears among its row's choices in addChoices, and has to if the window is to
// show the initial value as one of them.
constexpr char kAsk[] = "Ask";
constexpr char kAvf[] = "avf";

/* The cords' wiggle; the watchpoint preferences take the row over with their own setting. */
/* The gap snapping keeps beside a neighbouring box is the canvas's own value. */
t_zov_err boxSnapMarginGet(t_object *, t_object *, long *argc, t_atom **argv)
{
    return answerLong(argc, argv, zov::view::boxSnapMargin());
}
t_zov_err boxSnapMarginSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (hasNumber(argc, argv))
        zov::view::setBoxSnapMargin(static_cast<long>(atom_getlong(argv)));
    return ZOV_ERR_NONE;
}

t_zov_err wiggleGet(t_object *, t_object *, long *argc, t_atom **argv) { return answerLong(argc, argv, g_wiggleMs); }
t_zov_err wiggleSet(t_object *, t_object *, long argc, t_atom *argv)
{
    // Zero is a valid time here; a negative number keeps the stored one.
    if (hasNumber(argc, argv) && atom_getlong(argv) >= 0)
        g_wiggleMs = atom_getlong(argv);
    return ZOV_ERR_NONE;
}

/* The choices are the templates found now: reading the row lists them again. */
void listTemplateChoices(t_object *x)
{
    // Replaces the "enumvals" of the "default_template" attribute with one symbol per template
    // found. With no templates, or if the atoms cannot be allocated, the previous choices stay in
    // place.
    long count = 0;
    t_symbol **names = nullptr;
    templates_getfilenames(&count, &names);
    zov::OwnedAtoms list;
    if (count > 0 && names && atom_alloc_array(count, &list.count, &list.atoms, nullptr) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i)
            atom_setsym(list.atoms + i, names[i]);
        object_attr_attr_setvalueof(x, sym("default_template"), sym("enumvals"), list.count, list.atoms);
    }
    // The array of names belongs to this function and is freed outside the block above, so it is
    // also released when the count is 0 or the allocation failed. The symbols in it are not freed.
    if (names)
        sysmem_freeptr(names);
}
t_zov_err templateGet(t_object *x, t_object *, long *argc, t_atom **argv)
{
    // Reading this row therefore has a side effect: it looks the templates up again and changes
    // the attribute's choices before it answers the current name.
    listTemplateChoices(x);
    return answerSymbol(argc, argv, templates_getdefaultname(sym("patcher")));
}
t_zov_err templateSet(t_object *, t_object *, long argc, t_atom *argv)
{
    // The same "patcher" kind must be used here and in templateGet, or the row would read back a
    // different default from the one it set.
    if (t_symbol *s = symbolArgument(argc, argv))
        templates_setdefaultname(s, sym("patcher"));
    return ZOV_ERR_NONE;
}

/* "startuptour": the tour layer's own flag, which it clears when a tour finishes. */
t_zov_err tourGet(t_object *, t_object *, long *argc, t_atom **argv) { return answerLong(argc, argv, g_zov_startuptour ? 1 : 0); }
t_zov_err tourSet(t_object *, t_object *, long argc, t_atom *argv)
{
    if (hasNumber(argc, argv))
        g_zov_startuptour = atom_getlong(argv) != 0 ? 1 : 0;
    return ZOV_ERR_NONE;
}

// Runs as the notify function of the "disableschedstop" row. The flag byte alone would not reach
// the scheduler, which is told through its own setter; any nonzero value counts as disabled.
void schedStopChanged(t_object *, t_atom_long value) { zov::time::setSchedStopDisabled(value != 0); }

/* Overdrive keeps its own attribute (its locks and menu state go through it): the row only adds
   it in its place and gives it the window's attribute-attributes. */
enum class RowKind { Option, Defined, Overdrive };

// One row of the table; the kind decides which fields count. An Option row uses flag and perhaps
// notify, with get and set null; a Defined row uses get and set, with flag and notify null; the
// Overdrive row has all four null. preferences_zovclass reads the kind and makes the matching
// call.
struct PreferenceRow {
    RowKind kind;
    const char *name;
    // For Option rows neither the type nor the style is passed on, as
    // preferences_class_defineoption takes neither.
    const char *type;
    const char *label;
    const char *style;
    const char *category;
    t_atom_long flags;
    Getter get;
    Setter set;
    // The byte that holds an Option row's value. The row keeps a pointer to it, not a copy.
    char *flag;
    // Called with the attribute and its new value. It is null in all rows but "disableschedstop".
    void (*notify)(t_object *attr, t_atom_long value);
};

// The inner quotes are part of the category's text. The rows of this category share the constant
// so that their texts cannot drift apart.
constexpr const char *kFiles = "\"Files and Folders\"";

// Fills the fields of PreferenceRow by position, so a change to the order of the struct's fields
// has to be repeated in both macros and in the rows written out by hand.
#define OPTION(name, label, category, flags, flag) \
    {RowKind::Option, name, "char", label, "onoff", category, flags, nullptr, nullptr, flag, nullptr}
// An argument with a comma inside its angle brackets, such as choiceGet<kMixerGBitMode, 3>, must
// be put in parentheses, because the preprocessor would otherwise split it in two.
// projectsFolderGet<0> has no comma and needs none.
#define ROW(name, type, label, style, category, flags, get, set) \
    {RowKind::Defined, name, type, label, style, category, flags, get, set, nullptr, nullptr}

// Two rows are spelled out in full: "overdrive", because of its kind, and "disableschedstop",
// because OPTION leaves notify null. Some row names are repeated as text in addChoices and
// preferences_defaults, so a renamed row must be renamed there too.
const PreferenceRow kRows[] = {
    ROW("export_dpi", "long", "Export Image Resolution (DPI)", "enum", "Interface", 0, &exportDpiGet, &exportDpiSet),
    {RowKind::Overdrive, "overdrive", "char", "Overdrive", "onoff", "Scheduler", 0, nullptr, nullptr, nullptr,
     nullptr},
    OPTION("autofixwidth", "Auto Fix Width", "Patching", 1, &g_autofixwidth),
    OPTION("segpatchcords", "Segmented Patch Cords", "Patching", 0, &g_segpatchcords),
    OPTION("assistance", "Assistance Bubbles", "Patching", 0, &g_assistance),
    OPTION("autoconnectusesmouseposition", "Autoconnect Positions by Mouse", "Patching", 0, &g_autoconnectbymouse),
    OPTION("patchingmechanics", "Enable Patching Mechanics", "Patching", 0, &g_patchingmechanics),
    OPTION("zovatstartup", "Zov Window at Startup", "Windows", 1, &g_zovatstartup),
    OPTION("filebrowseratstartup", "File Browser at Startup", "Browser", 1, &g_filebrowseratstartup),
    OPTION("helpinlockedpatchers", "Help In Locked Patchers", "Assistance", 1, &g_helpinlockedpatchers),
    OPTION("autoboxedit_patching", "Typing Edits Selected Box", "Patching", 0, &g_autoboxedit),
    OPTION("selecttextonclick_patching", "Edit Box Text on Click", "Patching", 0, &g_selecttextonclick),
    OPTION("probeenable", "Probing", "Debugging", 1, &g_probeenable),
    {RowKind::Option, "disableschedstop", "char", "Disable Scheduler Stopping", "onoff", "Debugging", 1, nullptr,
     nullptr, &g_disableschedstop, &schedStopChanged},
    ROW("startuptour", "char", "Show Tour on Startup", "onoff", "Interface", 1, &tourGet, &tourSet),
    ROW("nativetextrendering", "char", "Native Text Rendering", "onoff", "Font", 1, &nativeTextGet, &nativeTextSet),
    ROW("maxcharheightforsubpixelantialiasing", "float32", "Max Font Size for Native Subpixel Antialiasing", nullptr,
        "Font", 1, (&finiteGet<&subpixelHeight, &setSubpixelHeight>), (&finiteSet<&subpixelHeight, &setSubpixelHeight>)),
    ROW("refreshrate", "float64", "Refresh Rate (ms)", nullptr, "Scheduler", 0, &refreshRateGet, &refreshRateSet),
    OPTION("autocompletionspace", "Space Bar Accepts Autocompletion", "Interface", 0, &g_autocompletionspace),
    ROW("setinterval", "float64", "Scheduler Interval (ms)", nullptr, "Scheduler", 0,
        (&finiteGet<&systimer_getinterval, &systimer_setinterval>),
        (&finiteSet<&systimer_getinterval, &systimer_setinterval>)),
    ROW("seteventinterval", "long", "Event Interval (ms)", nullptr, "Scheduler", 0, &eventIntervalGet,
        &eventIntervalSet),
    ROW("setslop", "float64", "Scheduler Slop (ms)", nullptr, "Scheduler", 0, (&finiteGet<&slop, &setSlop>),
        (&finiteSet<&slop, &setSlop>)),
    ROW("setpollthrottle", "long", "Poll Throttle", nullptr, "Scheduler", 0, &throttleGet<&pollThrottle>,
        &throttleSet<&pollThrottle>),
    ROW("setqueuethrottle", "long", "Queue Throttle", nullptr, "Scheduler", 0, &throttleGet<&queueThrottle>,
        &throttleSet<&queueThrottle>),
    ROW("setsysqelemthrottle", "long", "Redraw Queue Throttle", nullptr, "Scheduler", 0,
        &throttleGet<&redrawThrottle>, &throttleSet<&redrawThrottle>),
    ROW("setmixergbitmode", "long", "Enable Mixer Crossfade (Adds Latency)", "enumindex", "Mixer", 0,
        (&choiceGet<kMixerGBitMode, 3>), (&choiceSet<kMixerGBitMode, 3>)),
    ROW("setmixerlatency", "float64", "Mixer Crossfade Latency", nullptr, "Mixer", 0, &durationGet<kMixerLatency>,
        &durationSet<kMixerLatency>),
    ROW("setmixerramptime", "float64", "Mixer Crossfade Ramp Time", nullptr, "Mixer", 0,
        &durationGet<kMixerRampTime>, &durationSet<kMixerRampTime>),
    ROW("setmixerparallel", "long", "Enable Mixer Parallel Processing", "onoff", "Mixer", 0,
        (&choiceGet<kMixerParallel, 0>), (&choiceSet<kMixerParallel, 0>)),
    ROW("defaultprojectsfolder", "symbol", "Default Folder for Projects", "filefolder", kFiles, 0,
        &projectsFolderGet<0>, &projectsFolderSet<0>),
    ROW("defaultz4udevicesfolder", "symbol", "Default Folder for Zov for Uvra Device Projects", "filefolder", kFiles,
        0, &projectsFolderGet<1>, &projectsFolderSet<1>),
    ROW("setscrollbarmode", "long", "Show Scroll Bars", "enumindex", "Interface", 0, (&choiceGet<kScrollbarMode, 3>),
        (&choiceSet<kScrollbarMode, 3>)),
    OPTION("imprint_setdefaults", "Import Patches Using Default Values", kFiles, 0, &g_imprintdefaults),
    ROW("zovurlproxyname", "symbol", "URL Proxy", nullptr, kFiles, 0, &proxyGet, &proxySet),
    OPTION("checkforupdates", "Check for updates automatically", "Interface", 0, &g_checkforupdates),
    OPTION("restorewindows", "Restore Windows on Launch", "Interface", 0, &g_restorewindows),
    ROW("crashrecovery", "symbol", "Recover Edits After Crash", "enum", "Interface", 0,
        (&keptSymbolGet<&g_crashRecovery, kAsk>), (&keptSymbolSet<&g_crashRecovery, kAsk>)),
    ROW("videoengine", "symbol", "Video Engine", "enum", "Vorlen", 0, (&keptSymbolGet<&g_videoEngine, kAvf>),
        (&keptSymbolSet<&g_videoEngine, kAvf>)),
    ROW("wiggletime", "long", "Patch Cord Wiggle Time (ms)", nullptr, "Patching", 0, &wiggleGet, &wiggleSet),
    ROW("default_template", "symbol", "Default Patcher Template", "enum", kFiles, 0, &templateGet, &templateSet),
    OPTION("showpatcherstyle", "Show Patcher Style", "Patching", 1, &g_showpatcherstyle),
    OPTION("prioritizepatchlines", "Prioritize Patch Cords", "Patching", 0, &g_prioritizepatchlines),
    OPTION("savesingletons", "Add Patchers to Search Path on Save", kFiles, 0, &g_savesingletons),
    ROW("patcher_boxsnapmargin", "long", "Box Snap Margin", nullptr, "Patching", 0, &boxSnapMarginGet,
        &boxSnapMarginSet),
};

#undef OPTION
#undef ROW

// The text is parsed into atoms at its blanks, so "72 96 150 300" gives four choices. A choice
// that itself holds a blank needs addTranslatedChoices instead.
void addParsedAttrAttr(t_class *c, const char *name, const char *which, const char *type, const char *text)
{
    class_attr_addattr_parse(c, name, which, sym(type), 0, text);
}

/* The choices shown in the user's language, each one symbol. */
void addTranslatedChoices(t_class *c, const char *name, std::initializer_list<const char *> choices)
{
    // Room for four choices, and the loop below does not check, so a longer list needs a larger
    // array. The present callers pass three each.
    t_atom list[4];
    long n = 0;
    for (const char *choice : choices)
        atom_setsym(list + n++, translated(choice));
    // The atoms are passed ready made, because parsing a text would break "System Default" into
    // two choices.
    class_attr_addattr_atoms(c, name, "enumvals", sym("atom"), 0, n, list);
}

// Adds to attributes that must already exist, so it has to run after the rows have been defined.
void addChoices(t_class *c)
{
    addParsedAttrAttr(c, "export_dpi", "enumvals", "atom", "72 96 150 300");
    // These two rows store the position of the choice, so Off, On and Auto are 0, 1 and 2 in any
    // language. Their order must not change, or saved values would take on another meaning.
    addTranslatedChoices(c, "setmixergbitmode", {"Off", "On", "Auto"});
    addTranslatedChoices(c, "setscrollbarmode", {"Dynamically", "Always", "System Default"});
    // This row stores the chosen symbol itself, so its words stay untranslated: a translated
    // "Never" would no longer be the word the editing log looks for.
    addParsedAttrAttr(c, "crashrecovery", "enumvals", "atom", "Ask Always Never");
    addParsedAttrAttr(c, "videoengine", "enumvals", "atom", "qt avf");
    for (const char *basic : {"setmixergbitmode", "setmixerparallel", "setscrollbarmode", "default_template"})
        addParsedAttrAttr(c, basic, "basic", "long", "1");
}

/* The Preferences window's messages. */
void inspectorRect(t_object *, double *, double *, double *width, double *height)
{
    // Only the size is answered; the first two values are left as the caller had them. As in the
    // other inspector answers below, a null pointer means that the value is not wanted.
    if (width)
        *width = 640;
    if (height)
        *height = 360;
}

void inspectorCustomize(t_object *, t_object *inspector)
{
    if (!inspector)
        return;
    object_attr_setfloat(inspector, sym("name_width"), 336);
    object_attr_setlong(inspector, sym("cluelookupattr"), 1);
}

void inspectorTitle(t_object *, t_symbol **title)
{
    if (title)
        *title = translated("Preferences");
}

void inspectorClueClass(t_object *, t_symbol **clue)
{
    if (clue)
        *clue = sym("zov");
}

// Answers the names of the attributes that hold the font, not the font itself, so whoever asks has
// to read their values from the object.
void inspectorFontAttr(t_object *, t_symbol **name, t_symbol **size, t_symbol **face)
{
    if (name)
        *name = sym("default_fontname");
    if (size)
        *size = sym("default_fontsize");
    if (face)
        *face = sym("default_fontface");
}

void inspectorToolbarId(t_object *, t_symbol **id)
{
    if (id)
        *id = sym("preferenceswindow");
}

void inspectorCommonTabName(t_object *, t_symbol **name)
{
    if (name)
        *name = translated("Patching");
}

// Answers 1 for "showprefsfolder", the one command handled here, and 0 for any other. The name
// must match the one showPrefsFolder is registered under in addWindowMessages.
t_atom_long commandEnable(t_object *, t_symbol *command) { return command == sym("showprefsfolder") ? 1 : 0; }

void showPrefsFolder(t_object *, t_symbol *, long, t_atom *)
{
    short folder = 0, parent = 0;
    char name[MAX_PATH_CHARS] = "";
    // Splits the preferences folder into its own name and the folder that holds it, because
    // "revealinfinder" takes an entry and its parent. The tests run in order, each relying on the
    // result before it; a failure, or a parent of 0, ends the command quietly.
    if (preferences_path(nullptr, 1, &folder) != 0 || path_getname(folder, name, &parent) != 0 || !parent)
        return;
    auto *workspace = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!workspace)
        return;
    // The path id is widened to pointer size, since the untyped message call passes its arguments
    // in that form; workspaceReveal receives it as t_ptr_int and narrows it back to short.
    object_method(workspace, sym("revealinfinder"), reinterpret_cast<void *>(static_cast<t_ptr_int>(parent)), name);
    // The workspace object is made for this single message and is owned here.
    object_free(workspace);
}

/* The nobox "workspace": reveals a file or folder in the file manager. xdg-open cannot select
   an entry, so a folder is opened itself and a file's folder is opened. */
struct WorkspaceRecord {
    // The object header must stay the first member, as the record is handled through a t_object
    // pointer. The class has no state of its own.
    t_object ob;
};
t_class *g_workspaceClass = nullptr;

void *workspaceNew() { return g_workspaceClass ? object_alloc(g_workspaceClass) : nullptr; }

// Answers -1 when the place cannot be resolved or does not exist, otherwise whatever the opener
// answers. For example, an entry that resolves to /data/prefs, a folder, opens /data/prefs, while
// /data/prefs/a.txt, a file, opens /data/prefs as well.
t_atom_long workspaceReveal(t_object *, t_ptr_int path, const char *name)
{
    char full[MAX_PATH_CHARS] = "";
    // A missing name is taken as empty. A result that does not start with "/" is refused, so a
    // relative text is never looked up against the current working folder.
    if (path_toabsolutesystempath(static_cast<short>(path), name ? name : "", full) != 0 || full[0] != '/')
        return -1;
    // With an error code passed in, the file checks report a failure by their result instead of
    // throwing an exception through the message call.
    std::error_code error;
    const std::filesystem::path place(full);
    if (!std::filesystem::exists(place, error))
        return -1;
    const std::string folder =
        std::filesystem::is_directory(place, error) ? place.string() : place.parent_path().string();
    // Read once, so the pointer tested is the pointer called even if setFolderOpener runs at the
    // same moment.
    FolderOpener open = g_folderOpener.load();
    return open ? open(folder.c_str()) : launchBrowser(folder.c_str());
}

void registerWorkspaceClass()
{
    // Makes the call harmless to repeat, and leaves a "workspace" class registered elsewhere in
    // its place; g_workspaceClass then stays null.
    if (g_workspaceClass || class_findbyname(sym("nobox"), sym("workspace")))
        return;
    t_class *c = class_new("workspace", zov::asMethod(&workspaceNew), nullptr, sizeof(WorkspaceRecord), nullptr, 0);
    if (!c)
        return;
    // Registered as not callable with atoms because workspaceReveal takes a raw path id and a C
    // string. Its parameters and the arguments in showPrefsFolder must be changed together, since
    // the compiler cannot check one against the other.
    class_addmethod(c, zov::asMethod(&workspaceReveal), "revealinfinder", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), c);
    // Set last, so workspaceNew answers null until the class is registered.
    g_workspaceClass = c;
}

void addWindowMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&inspectorRect), "inspector_rect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&inspectorCustomize), "inspector_customize", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&inspectorTitle), "inspector_title", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&inspectorClueClass), "inspector_clueclass", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&inspectorFontAttr), "inspector_fontattr", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&inspectorToolbarId), "inspector_toolbarid", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&commandEnable), "command_enable", ATOM_NOTCALLABLE, 0);
    // The one message here registered with an atom list, which is why showPrefsFolder has the
    // symbol, count and atoms parameters that the others lack.
    class_addmethod(c, zov::asMethod(&showPrefsFolder), "showprefsfolder", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&inspectorCommonTabName), "inspector_getcommontabname", ATOM_NOTCALLABLE, 0);
}

/* Sets an attribute of "zov" that exists; the font rows belong to the class's own attributes,
   which other layers may not have added yet. */
void setWhenDefined(t_object *x, const char *name, t_atom value)
{
    // The atom came in by value, so its address can be passed on and the caller is free to reuse
    // its own.
    if (class_attr_get(object_class(x), sym(name)))
        object_attr_setvalueof(x, sym(name), 1, &value);
}

} // namespace

// Null is allowed and brings back the launchBrowser fallback.
void setFolderOpener(FolderOpener opener) { g_folderOpener = opener; }

} // namespace zov::app

using namespace zov::app;

extern "C" {

// Builds the preference part of the class in a fixed order: first the rows, so that the attributes
// exist, then their choices, then the window's messages and the helper class that
// "showprefsfolder" uses. A null class is ignored.
void preferences_zovclass(t_class *c)
{
    if (!c)
        return;
    for (const PreferenceRow &row : kRows) {
        switch (row.kind) {
        case RowKind::Option:
            preferences_class_defineoption(c, row.name, row.label, row.category, row.flag,
                                           zov::asMethod(row.notify), row.flags);
            break;
        case RowKind::Defined:
            preferences_class_define(c, row.name, row.type, row.label, row.style, row.category, 0,
                                     zov::asMethod(row.get), zov::asMethod(row.set), row.flags);
            break;
        case RowKind::Overdrive:
            // The attribute has to be added first, since the call below passes no getter or setter
            // and just describes it for the window.
            addOverdriveAttribute(c);
            preferences_class_define(c, row.name, row.type, row.label, row.style, row.category, 0, nullptr, nullptr,
                                     row.flags);
            break;
        }
    }
    addChoices(c);
    addWindowMessages(c);
    registerWorkspaceClass();
}

// Sets the values through the attributes, so a row's own setter runs and applies its checks. It
// overwrites whatever is there, so saved preferences must be applied after it, not before. Rows
// not named here keep their initial values, and without a "zov" object nothing happens.
void preferences_defaults(void)
{
    t_object *x = zovObject();
    if (!x)
        return;
    t_atom a;
    atom_setsym(&a, gensym("Arial"));
    setWhenDefined(x, "default_fontname", a);
    atom_setfloat(&a, 12.0);
    setWhenDefined(x, "default_fontsize", a);
    atom_setsym(&a, gensym("Lato Regular"));
    setWhenDefined(x, "system_fontname", a);
    atom_setsym(&a, gensym(""));
    setWhenDefined(x, "fallback_fontname", a);
    atom_setlong(&a, 72);
    setWhenDefined(x, "export_dpi", a);
    atom_setsym(&a, gensym("Autodetect"));
    setWhenDefined(x, "twobytesourcemode", a);
    atom_setlong(&a, 350);
    setWhenDefined(x, "wiggletime", a);
    atom_setlong(&a, 1);
    setWhenDefined(x, "autocompletionspace", a);
    // The same word as kAvf, which the row answers before anything is set; the two should be
    // changed together.
    atom_setsym(&a, gensym("avf"));
    setWhenDefined(x, "videoengine", a);
}

} // extern "C"

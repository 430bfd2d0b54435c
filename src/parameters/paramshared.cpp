/* The names, helpers and number conversions the parameter layer's files share. */
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "kernel/memory.h"
#include "parameters/paraminternal.h"

namespace zov::parameters {

namespace {

// Interns the symbols that the parameter layer looks up and compares by pointer, and holds the
// small conversions and lookups that layer shares. The symbol table is built on the first call of
// names() and then handed out by reference, so the helpers below can ask for it freely. Numbers
// pass from double to integer through saturate, and text reaches fixed buffers through copyText.
// The one piece of changing state is a count of the parameters that hold a saved box path, which
// stays right only while that field is changed through keepSavedBoxPath.
Names makeNames()
{
    Names n{};
    n.empty = gensym("");
    n.nobox = gensym("nobox");
    n.box = gensym("box");
    n.parameter = gensym("parameter");
    n.param_object = gensym("param_object");
    n.param_hub = gensym("param_hub");
    n.valueof = gensym("valueof");
    n.parameter_enable = gensym("parameter_enable");
    n.poundP = gensym("#P");
    n.poundB = gensym("#B");
    n.poundS = gensym("#S");
    n.poundD = gensym("#D");
    n.underParameter = gensym("_parameter");
    n.parameterHub = gensym("_parameter_hub");
    n.parameterHash = gensym("_parameter_hash");
    n.plugdevice = gensym("##plugdevice##");
    n.pluginterface = gensym("##pluginterface##");
    n.plugcontext = gensym("plugcontext");
    n.getplugdevice = gensym("getplugdevice");
    n.notify = gensym("notify");
    n.free = gensym("free");
    n.modified = gensym("modified");
    n.attr_modified = gensym("attr_modified");
    n.loadbang_parameter = gensym("loadbang_parameter");
    n.varname = gensym("varname");
    n.getname = gensym("getname");
    n.lval = gensym("parameter_lval");
    n.mval = gensym("parameter_mval");
    n.longname = gensym("parameter_longname");
    n.shortname = gensym("parameter_shortname");
    n.scriptname = gensym("parameter_scriptname");
    n.modmode = gensym("parameter_modmode");
    n.invisible = gensym("parameter_invisible");
    n.modrange = gensym("parameter_modrange");
    n.units = gensym("parameter_units");
    n.mapping_index = gensym("parameter_mapping_index");
    n.type_enable = gensym("parameter_type_enable");
    n.initial_editable = gensym("parameter_initial_editable");
    n.initial = gensym("parameter_initial");
    n.lmin = gensym("parameter_lmin");
    n.lmax = gensym("parameter_lmax");
    n.mmin = gensym("parameter_mmin");
    n.mmax = gensym("parameter_mmax");
    n.range = gensym("parameter_range");
    n.unitstyle = gensym("parameter_unitstyle");
    n.exponent = gensym("parameter_exponent");
    n.steps = gensym("parameter_steps");
    n.speedlim = gensym("parameter_speedlim");
    n.defer = gensym("parameter_defer");
    n.info = gensym("parameter_info");
    n.bogus = gensym("parameter_bogus");
    n.type = gensym("parameter_type");
    n.disabled = gensym("disabled");
    n.enumenabled = gensym("enumenabled");
    n.getparameterstate = gensym("getparameterstate");
    n.getlearningcolor = gensym("getlearningcolor");
    n.getscheduler = gensym("getscheduler");
    n.getcachedvalsforboxpath = gensym("getcachedvalsforboxpath");
    n.substitute_curdata = gensym("substitute_curdata");
    n.has_gathered = gensym("has_gathered");
    n.automappingindexexists = gensym("automappingindexexists");
    n.fileref = gensym("fileref");
    n.getowner = gensym("getowner");
    n.zovpcre = gensym("zovpcre");
    n.execute = gensym("execute");
    n.sprintf = gensym("sprintf");
    n.getargs = gensym("getargs");
    n.eval = gensym("eval");
    n.valuetostring = gensym("valuetostring");
    n.stringtovalue = gensym("stringtovalue");
    n.param_automate = gensym("param_automate");
    n.param_modulate = gensym("param_modulate");
    n.zfu_device = gensym("zfu_device");
    n.uvraowner = gensym("uvraowner");
    n.zovtilde_plugdevice = gensym("zovtilde_plugdevice");
    n.filepath = gensym("filepath");
    n.setvalueof = gensym("setvalueof");
    return n;
}

} // namespace

const Names &names()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, and the reference stays valid until the program ends.
    static const Names n = makeNames();
    return n;
}

void internSharedNames()
{
    static const char *const shared[] = {
        "parameter_enable", "methods", "real_method", "pre_method", "post_method", "param_object", "param_hub",
        "param_hub_dummy_param", "_parameter", "_parameter_hub", "_parameter_hash", "valueof", "parameter_owner",
        "parameter_path", "_parameter_longname", "parameter_hashtab_name", "parameter_loadfn", "parameter_param",
        "getparameterstate", "zfu_kernel", "showhelptext", "clearhelptext", "loadbang_parameter", "param_modify",
        "param_add", "param_remove", "automationoutput", "audiobuffer", "server_getschedtime",
        "uvra_current_colors", "uvra.remote~", "_remote_hash", "index", "blob", "serializeblob", "deserializeblob",
        "fileref", "inspector", "showforblob", "showforfile", "blobenable", "save", "invisible", "order",
        "disabled", "label", "style", "default", "enumvals", "enumenabled", "focus", "wantsfocus", "focusgained",
        "parameters", "param_global_instance", "deviceselected", "blob_changed", "relink", "devicestatechanged",
        "getdevicestate", "zovpcre", "execute", "zovtilde_plugdevice", "zfu_device", "uvraowner"};
    // The returned symbols are dropped on purpose: the call matters for the entry it leaves in the
    // symbol table.
    for (const char *name : shared)
        gensym(name);
    // Builds the table now, so that a later first user does not pay for it.
    names();
}

t_object *ownerPatcher(t_object *owner)
{
    t_object *p = nullptr;
    // The output is trusted only when the lookup reports success. A null owner or a failed lookup
    // gives null, so callers must be ready for an owner without a patcher.
    if (owner && object_obex_lookup(owner, names().poundP, &p) == ZOV_ERR_NONE)
        return p;
    return nullptr;
}

t_object *ownerBox(t_object *owner)
{
    t_object *b = nullptr;
    if (owner && object_obex_lookup(owner, names().poundB, &b) == ZOV_ERR_NONE)
        return b;
    return nullptr;
}

// Casting a double that does not fit an integer is undefined in C++, so NaN becomes 0 and values
// outside the range stop at its ends before the cast.
t_atom_long saturate(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double top = 9223372036854775807.0; // 2^63, the first double above the range
    // The test includes equality because 2^63 itself does not fit; the largest integer is 2^63 -
    // 1.
    if (v >= top)
        return std::numeric_limits<t_atom_long>::max();
    if (v <= -top)
        return std::numeric_limits<t_atom_long>::min();
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Callers that want
    // rounding add their half first.
    return static_cast<t_atom_long>(v);
}

// Halves go away from zero: 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3. NaN fails
// the comparison, stays NaN through the addition and ends as 0.
t_atom_long roundAway(double v) { return saturate(v < 0 ? v - 0.5 : v + 0.5); }

// Writes *v only when it returns true, so a caller's default survives a null atom or a symbol.
// Integers beyond 2^53 may lose their lowest bits in the double.
bool atomNumber(const t_atom *a, double *v)
{
    if (!a)
        return false;
    if (a->a_type == ATOM_LONG) {
        *v = static_cast<double>(atom_getlong(a));
        return true;
    }
    if (a->a_type == ATOM_FLOAT) {
        *v = atom_getfloat(a);
        return true;
    }
    return false;
}

bool isSymbolAtom(const t_atom *a) { return a && a->a_type == ATOM_SYMBOL; }

t_zov_err setFiniteFloat(t_param_object *x, double *field, long ac, t_atom *av)
{
    double v = 0;
    // Only the first atom is read. Everything is checked on a local before the lock is taken, so
    // rejected input leaves the field as it was.
    if (ac <= 0 || !atomNumber(av, &v) || !std::isfinite(v))
        return ZOV_ERR_GENERIC;
    Locked lock(x);
    *field = v;
    return ZOV_ERR_NONE;
}

// Copies at most size - 1 bytes and ends dst with a zero whenever it has room for one; a null src
// counts as empty text. The buffers must not overlap, as memcpy does the copying.
void copyText(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size) {
        // With size 4 and the bytes 61 62 C3 A9 78, n starts at 3, where A9 is a continuation
        // byte. It steps back to 2, the lead byte C3, and only "ab" is copied.
        n = size - 1;
        // Step back over continuation bytes so that no sequence is cut in two.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;
    }
    // Passing a null src to memcpy is undefined even for zero bytes, so an empty copy skips the
    // call.
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

t_symbol *joinedSymbol(long ac, t_atom *av)
{
    if (ac <= 0 || !av)
        return names().empty;
    long size = 0;
    char *text = nullptr;
    // A failed conversion gives the empty symbol, as no atoms do, so callers get a symbol rather
    // than null.
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS) != ZOV_ERR_NONE || !text)
        return names().empty;
    t_symbol *s = gensym(text);
    // The text was allocated for this call and is finished with once the symbol exists.
    sysmem_freeptr(text);
    return s;
}

bool hasOwner(const t_param_object *x) { return x && x->owner; }

// An enum runs over its item indexes, so 5 items give 0 ... 4. One without items gives hi = -1,
// below lo, so callers cannot take lo <= hi for granted.
void valueRange(const t_param_object *x, double *lo, double *hi)
{
    if (x->type == PARAM_TYPE_ENUM) {
        *lo = 0;
        *hi = static_cast<double>(x->enum_count - 1);
    } else {
        *lo = x->mmin;
        *hi = x->mmax;
    }
}

void setSubAttrLong(t_param_object *x, t_symbol *setting, t_symbol *attrattr, long ac, t_atom *av)
{
    if (!x->valueattr || !object_attr_get(x->valueattr, setting))
        return;
    // An existing sub-attribute only gets a new value; the first use adds it with type long.
    // Nothing happens when the value attribute lacks the setting itself.
    if (object_attr_attr_get(x->valueattr, setting, attrattr))
        object_attr_attr_setvalueof(x->valueattr, setting, attrattr, ac, av);
    else
        object_attr_addattr_atoms(x->valueattr, setting->s_name, attrattr->s_name, gensym("long"), 0, ac, av);
}

// Keeps two marks in step: the disabled state of the owner's own copy of the setting, and the
// "disabled" sub-attribute on the value attribute. Without an owner neither is touched.
void setAvailable(t_param_object *x, t_symbol *setting, bool available)
{
    if (!x->owner)
        return;
    // The owner's copy carries a leading underscore: "parameter_range" is looked up as
    // "_parameter_range".
    const std::string copy = std::string("_") + setting->s_name;
    t_symbol *inspectorCopy = gensym(copy.c_str());
    if (object_attr_get(x->owner, inspectorCopy))
        object_attr_setdisabled(x->owner, inspectorCopy, available ? 0 : 1);
    t_atom a = zov::longAtom(available ? 0 : 1);
    setSubAttrLong(x, setting, names().disabled, 1, &a);
}

namespace {
// The number of parameters whose saved_boxpath is set. Relaxed order is enough because no other
// data is published through the count.
std::atomic<long> g_savedBoxPaths{0};
}

// Only a change between null and non-null moves the count: replacing one path by another, or
// clearing an empty field, leaves it alone. Assigning saved_boxpath directly would put the count
// out of step.
void keepSavedBoxPath(t_param_object *x, t_symbol *path)
{
    if (!x->saved_boxpath && path)
        g_savedBoxPaths.fetch_add(1, std::memory_order_relaxed);
    else if (x->saved_boxpath && !path)
        g_savedBoxPaths.fetch_sub(1, std::memory_order_relaxed);
    x->saved_boxpath = path;
}

// A parameter that still holds a path must pass through here before it goes away, or the count
// stays too high.
void forgetSavedBoxPath(t_param_object *x) { keepSavedBoxPath(x, nullptr); }

// Answers for all parameters at once without visiting them. Another thread may set or clear a path
// right after the load.
bool anySavedBoxPath() { return g_savedBoxPaths.load(std::memory_order_relaxed) > 0; }

} // namespace zov::parameters

/* The registry's messages: those sent to "#SM" by the application object's "midi" message, by
   preference files and by the MIDI Setup window, and the direct calls of drivers. Messages of
   the wrong count or kind change nothing; numbers given for 16-bit fields saturate. */
#include <climits>
#include <strings.h>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "time/deferred.h"

namespace {

using namespace zov::midi;

bool isSymbol(const t_atom *a) { return atom_gettype(a) == ATOM_SYMBOL; }
bool isNumber(const t_atom *a) { return atom_gettype(a) == ATOM_LONG || atom_gettype(a) == ATOM_FLOAT; }

// Callers test isNumber first, because atom_getlong would parse a symbol's text as a number and
// might print a warning.
t_atom_long numberOf(const t_atom *a)
{
    return atom_gettype(a) == ATOM_FLOAT ? zov::objects::truncated(atom_getfloat(a)) : atom_getlong(a);
}

// Clamps before narrowing, so 40000 becomes 32767 instead of wrapping to a negative value.
int16_t saturated16(t_atom_long v)
{
    if (v > SHRT_MAX)
        return SHRT_MAX;
    if (v < SHRT_MIN)
        return SHRT_MIN;
    return static_cast<int16_t>(v);
}

// Any word other than "innum" selects the outputs; a misspelt direction is not rejected.
long directionOf(t_symbol *s) { return s == gensym("innum") ? 1 : 0; }

enum class Field { Abbrev, Offset };

// A null port is accepted and ignored, which lets setByIndexOrName pass on a failed lookup without
// a test of its own.
void setField(t_midiport *p, Field field, t_atom_long value)
{
    if (!p)
        return;
    if (field == Field::Abbrev)
        p->p_abbrev = saturated16(value);
    else
        p->p_offset = saturated16(value);
}

/* "abbrev"/"offset" (symbol, index, value) and "portabbrev"/"portoffset" (symbol, name, value). */
void setByIndexOrName(Field field, bool byName, long argc, t_atom *argv)
{
    // The count and the atom types are settled before any value is read. The second atom is
    // checked further down, since its required type depends on the form of the message.
    if (!sysmidi_hasdriver() || argc < 3 || !isSymbol(argv) || !isNumber(argv + 2))
        return;
    const long isinput = directionOf(atom_getsym(argv));
    t_midiport *p = nullptr;
    // The second atom must suit the form: a symbol for names, a number for indices. On a mismatch
    // p stays null and nothing is set.
    if (byName && isSymbol(argv + 1))
        p = sysmidi_nametoport(atom_getsym(argv + 1), isinput);
    else if (!byName && isNumber(argv + 1)) {
        const t_atom_long index = numberOf(argv + 1);
        // The range is checked before the cast because long can be narrower than t_atom_long, and
        // a huge index could otherwise wrap round to an existing port.
        p = index >= 0 && index <= LONG_MAX ? sysmidi_indextoport(static_cast<long>(index), isinput) : nullptr;
    }
    setField(p, field, numberOf(argv + 2));
}

void registryAbbrev(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { setByIndexOrName(Field::Abbrev, false, argc, argv); }
void registryOffset(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { setByIndexOrName(Field::Offset, false, argc, argv); }
void registryPortAbbrev(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { setByIndexOrName(Field::Abbrev, true, argc, argv); }
void registryPortOffset(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { setByIndexOrName(Field::Offset, true, argc, argv); }

// Sets the flag first and then tells the driver, passing the previous value, so the driver can
// compare it with the new one in p_enabled. The driver is told even if the value did not change,
// and a driver without a "portenable" method is passed over.
void enablePort(t_midiport *p, const t_atom *onoff)
{
    if (!p || !isNumber(onoff))
        return;
    const char previous = p->p_enabled;
    p->p_enabled = numberOf(onoff) != 0;
    if (p->p_driver && zgetfn(p->p_driver, gensym("portenable")))
        object_method(p->p_driver, gensym("portenable"), p, reinterpret_cast<void *>(static_cast<t_ptr_int>(previous)));
}

void registryPortEnable(t_sysmidi *, t_symbol *, long argc, t_atom *argv)
{
    if (!sysmidi_hasdriver() || argc < 2 || !isSymbol(argv))
        return;
    // The optional third atom is nonzero for an output port; without it the name is looked up
    // among the inputs. addPortLines writes its "portenable" lines in this same order, with 0 for
    // inputs and 1 for outputs, so the two must change together.
    const long isinput = argc > 2 && isNumber(argv + 2) && numberOf(argv + 2) != 0 ? 0 : 1;
    enablePort(sysmidi_nametoport(atom_getsym(argv), isinput), argv + 1);
}

// The first atom is a port index and the second the on/off value, whose type enablePort checks.
void enableByIndex(long isinput, long argc, t_atom *argv)
{
    if (!sysmidi_hasdriver() || argc < 2 || !isNumber(argv))
        return;
    const t_atom_long index = numberOf(argv);
    if (index < 0 || index > LONG_MAX)
        return;
    enablePort(sysmidi_indextoport(static_cast<long>(index), isinput), argv + 1);
}

void registryEnable(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { enableByIndex(1, argc, argv); }
void registryOutEnable(t_sysmidi *, t_symbol *, long argc, t_atom *argv) { enableByIndex(0, argc, argv); }

// Renumbers inputs and outputs separately, each in list order. The first port gets abbreviation 1
// and offset 0, the third gets 3 and 32. Saturation holds the offset at 32767 from index 2048 on,
// where 16 * n would be 32768. The setup window is invalidated once, after both lists are done.
void registryAutosetup(t_sysmidi *)
{
    for (long isinput : {1L, 0L}) {
        long n = 0;
        for (t_midiport *p : ports(isinput)) {
            p->p_abbrev = saturated16(n + 1);
            p->p_offset = saturated16(16 * n);
            ++n;
        }
    }
    midisetup_invalidate();
}

void registryRevert(t_sysmidi *) { post("sysmidi: revert"); }

void registrySystemSetup(t_sysmidi *)
{
    for (t_object *d : drivers())
        object_method(d, gensym("setupdialog"));
}

// Keeps "driverselect" and "pclose" known to the registry, with any arguments and no effect.
// sysmidi_savedriverprefs still writes a "driverselect" line into each preference file.
void registryNothing(t_sysmidi *, t_symbol *, long, t_atom *) {}

void openLater(t_object *, t_symbol *, short, t_atom *) { sysmidi_setup(); }
// The setup call is queued through defer_low rather than made inside the message handler.
void registryOpen(t_sysmidi *x) { defer_low(x, zov::asMethod(&openLater), nullptr, 0, nullptr); }

// Upper and lower case are treated alike and the first match wins. Drivers without a name are
// skipped, and a null name finds nothing.
t_object *driverNamed(t_symbol *name)
{
    for (t_object *d : drivers()) {
        t_symbol *own = asDriver(d)->d_name;
        if (own && name && strcasecmp(own->s_name, name->s_name) == 0)
            return d;
    }
    return nullptr;
}

// The message's own selector, "createinport" or "createoutport", is also the method looked up in
// the driver, so renaming one means renaming the other. Names need only be unique within a
// direction: an input and an output may share one. Each failed check reports its own error and
// leaves before the driver is called.
void createPort(t_symbol *s, long argc, t_atom *argv, long isinput)
{
    if (argc < 1)
        return error("sysmidi: %s: missing arguments", s->s_name);
    if (!isSymbol(argv))
        return error("sysmidi: %s: bad arguments", s->s_name);
    t_symbol *name = atom_getsym(argv);
    if (sysmidi_nametoport(name, isinput))
        return error("sysmidi: %s: port %s already exists", s->s_name, name->s_name);
    // A missing second atom, or one that is not a symbol, selects the "coremidi" driver.
    t_symbol *driverName = argc >= 2 && isSymbol(argv + 1) ? atom_getsym(argv + 1) : gensym("coremidi");
    t_object *d = driverNamed(driverName);
    if (!d)
        return error("sysmidi: %s: no driver %s", s->s_name, driverName->s_name);
    if (!zgetfn(d, s))
        return error("sysmidi: %s: %s does not support dynamic port creation", s->s_name, driverName->s_name);
    // The driver gets the message's atoms unchanged, including the port name, the driver name if
    // given and anything after them.
    object_method_typed(d, s, argc, argv, nullptr);
}

void registryCreateInPort(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { createPort(s, argc, argv, 1); }
void registryCreateOutPort(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { createPort(s, argc, argv, 0); }

// Deletion needs the driver's consent. The driver is asked through a method named like the
// message, and only then is the port marked and the marked ports of that direction removed.
void deletePort(t_symbol *s, long argc, t_atom *argv, long isinput)
{
    if (argc < 1)
        return error("sysmidi: %s: missing arguments", s->s_name);
    if (!isSymbol(argv))
        return error("sysmidi: %s: bad arguments", s->s_name);
    t_symbol *name = atom_getsym(argv);
    t_midiport *p = sysmidi_nametoport(name, isinput);
    if (!p)
        return error("sysmidi: %s: no port %s", s->s_name, name->s_name);
    if (!p->p_driver || !zgetfn(p->p_driver, s))
        return error("sysmidi: %s: driver doesn't delete ports", s->s_name);
    // Starting at 0 makes refusal the default: a driver method that never writes to the flag keeps
    // its port.
    short allowed = 0;
    object_method(p->p_driver, s, p, reinterpret_cast<void *>(static_cast<t_ptr_int>(isinput)), &allowed);
    if (!allowed)
        return error("sysmidi: %s: port %s cannot be deleted", s->s_name, name->s_name);
    // The port must not be used after the sweep, so everything that needs p comes before this
    // point.
    p->p_marked = 1;
    sysmidi_deletemarked(isinput);
}

void registryDeleteInPort(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { deletePort(s, argc, argv, 1); }
void registryDeleteOutPort(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { deletePort(s, argc, argv, 0); }

/* A line "#SM createport innum|outnum name" of a preference file: the driver whose file is
   being read ("#MD") is asked to make the port again, unless it already has. */
void registryCreatePort(t_sysmidi *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !isSymbol(argv) || !isSymbol(argv + 1))
        return;
    // sysmidi_restoreprefs points "#MD" at the driver while its file is read and then puts the
    // earlier value back. With nothing bound there, the line is ignored.
    auto *d = static_cast<t_object *>(gensym("#MD")->s_thing);
    const long isinput = directionOf(atom_getsym(argv));
    t_symbol *name = atom_getsym(argv + 1);
    // An existing port is passed over silently, unlike in createPort, so reading the same file
    // again neither duplicates ports nor prints errors.
    if (!d || sysmidi_nametoport(name, isinput))
        return;
    // The direction word becomes the driver's own selector: "innum" asks for "createinport", any
    // other word for "createoutport".
    t_symbol *message = gensym(isinput ? "createinport" : "createoutport");
    if (!zgetfn(d, message))
        return;
    t_atom args[2];
    atom_setsym(args, name);
    atom_setsym(args + 1, asDriver(d)->d_name ? asDriver(d)->d_name : gensym(""));
    object_method_typed(d, message, 2, args, nullptr);
}

// Adapts typedmess to the argument order of a deferred call; s is the selector taken from the
// "driver" message.
void typedLater(t_object *driver, t_symbol *s, short argc, t_atom *argv) { typedmess(driver, s, argc, argv); }

// Passes a message on to every driver that has a method for it. For "driver foo 1 2" the selector
// is foo and the two numbers are its arguments; drivers without foo are skipped.
void registryDriver(t_sysmidi *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1)
        return;
    if (!isSymbol(argv))
        return error("sysmidi_driver: bad message");
    // Called before the loop, so opening the ports has been requested by the time any driver's
    // message is queued.
    sysmidi_openports();
    t_symbol *selector = atom_getsym(argv);
    // The selector is not counted, and the count goes through shortCount because the deferred call
    // takes a short.
    const short rest = zov::objects::shortCount(argc - 1);
    for (t_object *d : drivers()) {
        if (zgetfn(d, selector))
            defer(d, zov::asMethod(&typedLater), selector, rest, argv + 1);
    }
}

// Answers a query by message: the first atom names the port, the second the symbol whose bound
// object receives the reply. An unknown port is reported, while a receiver name with nothing bound
// to it is ignored.
void portInfo(t_symbol *s, long argc, t_atom *argv, long isinput)
{
    if (argc < 2 || !isSymbol(argv) || !isSymbol(argv + 1))
        return;
    t_midiport *p = sysmidi_nametoport(atom_getsym(argv), isinput);
    if (!p)
        return error("sysmidi: %s: no port %s", s->s_name, atom_getsym(argv)->s_name);
    auto *receiver = static_cast<t_object *>(atom_getsym(argv + 1)->s_thing);
    if (!receiver)
        return;
    // The order of these seven atoms is what a receiver of "infolist" relies on: port name, driver
    // name, id, abbreviation, offset, enabled, created. A port without a named driver sends the
    // empty symbol, so the positions never shift.
    t_atom info[7];
    atom_setsym(info, p->p_name);
    atom_setsym(info + 1, p->p_driver && asDriver(p->p_driver)->d_name ? asDriver(p->p_driver)->d_name : gensym(""));
    atom_setlong(info + 2, p->p_id);
    atom_setlong(info + 3, p->p_abbrev);
    atom_setlong(info + 4, p->p_offset);
    atom_setlong(info + 5, p->p_enabled);
    atom_setlong(info + 6, p->p_created);
    typedmess(receiver, gensym("infolist"), 7, info);
}

void registryInPortInfo(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { portInfo(s, argc, argv, 1); }
void registryOutPortInfo(t_sysmidi *, t_symbol *s, long argc, t_atom *argv) { portInfo(s, argc, argv, 0); }

} // namespace

namespace zov::midi {

void addRegistryMethods(t_class *c)
{
    using zov::asMethod;
    // The handlers in this table share one signature and are registered with ATOM_VARLIST, so they
    // get the selector, count and atoms unchecked and must validate them themselves. A handler
    // with fixed arguments does not belong here.
    const struct {
        const char *name;
        method fn;
    } gimme[] = {
        {"abbrev", asMethod(&registryAbbrev)},
        {"offset", asMethod(&registryOffset)},
        {"portabbrev", asMethod(&registryPortAbbrev)},
        {"portoffset", asMethod(&registryPortOffset)},
        {"portenable", asMethod(&registryPortEnable)},
        {"enable", asMethod(&registryEnable)},
        {"outenable", asMethod(&registryOutEnable)},
        {"driverselect", asMethod(&registryNothing)},
        {"pclose", asMethod(&registryNothing)},
        {"createinport", asMethod(&registryCreateInPort)},
        {"createoutport", asMethod(&registryCreateOutPort)},
        {"deleteinport", asMethod(&registryDeleteInPort)},
        {"deleteoutport", asMethod(&registryDeleteOutPort)},
        {"createport", asMethod(&registryCreatePort)},
        {"driver", asMethod(&registryDriver)},
        {"inportinfo", asMethod(&registryInPortInfo)},
        {"outportinfo", asMethod(&registryOutPortInfo)},
    };
    for (const auto &m : gimme)
        class_addmethod(c, m.fn, m.name, ATOM_VARLIST, 0);
    // An empty type list matches handlers that take only the registry object.
    class_addmethod(c, asMethod(&registryAutosetup), "autosetup", 0);
    class_addmethod(c, asMethod(&registryRevert), "revert", 0);
    class_addmethod(c, asMethod(&registrySystemSetup), "systemsetup", 0);
    class_addmethod(c, asMethod(&registryOpen), "open", 0);
    // ATOM_NOTCALLABLE keeps these from being run by a typed message, as they are meant for direct
    // calls from C code.
    class_addmethod(c, asMethod(&sysmidi_getinports), "getinports", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&sysmidi_getoutports), "getoutports", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&sysmidi_adddriver), "adddriver", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::midi

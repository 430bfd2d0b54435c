/* What the parameter layer's files share: the names they exchange, the owner's patcher and
   box, the parameter's lock as a scope, number conversions that never overflow, and copies
   into fixed buffers cut on a character boundary. */
#ifndef ZOV_PARAMETERS_PARAMINTERNAL_H
#define ZOV_PARAMETERS_PARAMINTERNAL_H

#include <cstddef>

#include "kernel/threads.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "parameters/paramobject.h"

namespace zov::parameters {

struct Names {
    t_symbol *empty, *nobox, *box, *parameter, *param_object, *param_hub, *valueof, *parameter_enable;
    t_symbol *poundP, *poundB, *poundS, *poundD, *underParameter, *parameterHub, *parameterHash;
    t_symbol *plugdevice, *pluginterface, *plugcontext, *getplugdevice, *notify, *free, *modified;
    t_symbol *attr_modified, *loadbang_parameter, *varname, *getname;
    t_symbol *lval, *mval, *longname, *shortname, *scriptname, *modmode, *invisible, *modrange, *units;
    t_symbol *mapping_index, *type_enable, *initial_editable, *initial, *lmin, *lmax, *mmin, *mmax;
    t_symbol *range, *unitstyle, *exponent, *steps, *speedlim, *defer, *info, *bogus, *type;
    t_symbol *disabled, *enumenabled, *getparameterstate, *getlearningcolor, *getscheduler;
    t_symbol *getcachedvalsforboxpath, *substitute_curdata, *has_gathered, *automappingindexexists;
    t_symbol *fileref, *getowner, *zovpcre, *execute, *sprintf, *getargs, *eval, *valuetostring;
    t_symbol *stringtovalue, *param_automate, *param_modulate, *zfu_device, *uvraowner;
    t_symbol *zovtilde_plugdevice, *filepath, *setvalueof;
};
const Names &names();

/* Interns the shared names of the subsystem; once. */
void internSharedNames();

/* The owner's patcher ("#P") and box ("#B"), or null. */
t_object *ownerPatcher(t_object *owner);
t_object *ownerBox(t_object *owner);

/* A method pointer as the function type it really has. */
template <typename F>
F asFunction(method m)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

/* Holds a parameter's lock for a scope. */
class Locked {
public:
    explicit Locked(t_param_object *x) : region_(x->lock) { critical_enter(region_); }
    ~Locked() { critical_exit(region_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    t_critical region_;
};

/* Truncation toward zero that saturates at the 64-bit limits; NaN gives 0. */
t_atom_long saturate(double v);
/* Rounding half away from zero, saturating. */
t_atom_long roundAway(double v);
/* The number of an atom: integers and floats as they are, anything else 0. */
bool atomNumber(const t_atom *a, double *v);
bool isSymbolAtom(const t_atom *a);
/* Stores the first atom, a finite number, into field under the parameter's lock; symbols and
   non-finite numbers leave it (an error code). */
t_zov_err setFiniteFloat(t_param_object *x, double *field, long ac, t_atom *av);

/* Copies text into a buffer of size bytes, terminated, never cutting a UTF-8 sequence. */
void copyText(char *dst, size_t size, const char *src);
/* The atoms as one text joined by spaces (atom_gettext), interned; the empty symbol for none. */
t_symbol *joinedSymbol(long ac, t_atom *av);

/* The value path and its setters share these. */
bool hasOwner(const t_param_object *x);
void setAvailable(t_param_object *x, t_symbol *setting, bool available);
void setSubAttrLong(t_param_object *x, t_symbol *setting, t_symbol *attrattr, long ac, t_atom *av);
/* Range the value path clips into: (0, count - 1) for Enum, else (minimum, maximum). */
void valueRange(const t_param_object *x, double *lo, double *hi);

/* Hub seam: the patcher layer's call reaches this layer's hub. */
void installHub();
void registerHubClass();
void registerParamGlobal();
void registerUnitFormatter();
void freeUnitPatterns();

/* The owner side of parameters, installed into the object system's neighbour services. */
void classParameterInit(t_class *c);
void objectParameterAlloc(t_object *x);
void registerParamTester();
/* One of the 24 built-in parameter colours by name; false for any other name. */
bool builtinParameterColour(t_symbol *name, double rgba[4]);

/* The box path a parameter keeps when it turns bogus, and whether any live parameter keeps
   one: only such a parameter can hand its description to a newcomer, so registration asks
   the hub's list only while one exists. */
void keepSavedBoxPath(t_param_object *x, t_symbol *path);
/* Every write of a long name goes through here, under the parameter's lock, so that the name
   indexes of the hub lists holding the parameter follow (main thread). */
void setLongname(t_param_object *x, t_symbol *name);
/* A parameter being freed leaves every name index. */
void leaveNameIndexes(t_param_object *p);
void forgetSavedBoxPath(t_param_object *x);
bool anySavedBoxPath();

} // namespace zov::parameters

#endif

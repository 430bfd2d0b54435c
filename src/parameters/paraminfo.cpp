/* The numbered parameter properties: user-interface objects read and write their parameter's
   settings by number and learn from their "notify" method which one changed. */
#include <cstring>
#include <string>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "parameters/objectparameter.h"

namespace {

/* Property number -> attribute of the parameter object; null where the number has none. */
const char *const kProperties[] = {
    "parameter_mval", "parameter_type", "parameter_type_enable", "parameter_order", "parameter_longname",
    "parameter_shortname", "parameter_mmin", "parameter_mmax", "parameter_enum", "parameter_modmode",
    "parameter_modmin", "parameter_modmax", "parameter_initial_enable", "parameter_initial",
    "parameter_initial_editable", "parameter_unitstyle", "parameter_exponent", "parameter_steps",
    "parameter_speedlim", nullptr, "parameter_units", "parameter_info", "parameter_focus", "parameter_invisible",
    "parameter_automation_value", "parameter_automation_state", "parameter_modulation_value", "parameter_dirty",
    "parameter_assignment_text_midi", "parameter_assignment_text_key", "parameter_assignment_text_macro",
    "parameter_learning_mode", "parameter_fileref_path", "parameter_fileref_displaypath",
    "parameter_fileref_displayname", nullptr, "parameter_defer", "parameter_mapping_index"};
// A property number is the entry's position in the table, so a new name inserted in the middle
// would renumber each property after it. The null entries at 19 and 35 keep their places for the
// same reason.
constexpr long kPropertyCount = static_cast<long>(sizeof kProperties / sizeof kProperties[0]);

// Number 4 gives the symbol "parameter_longname"; 19, 35, a negative number or one from 38 up give
// null. The range test has to come first, since it guards the array access after it.
t_symbol *propertyAttr(long property)
{
    if (property < 0 || property >= kPropertyCount || !kProperties[property])
        return nullptr;
    return gensym(kProperties[property]);
}

/* The parameter of an owner whose parameter mode is on. */
t_object *enabledParameter(t_object *x)
{
    t_symbol *enable = gensym("parameter_enable");
    // The attribute's presence is tested before its value is read, so an object that has no
    // parameter mode counts as one with the mode off.
    if (!x || !object_attr_get(x, enable) || !object_attr_getchar(x, enable))
        return nullptr;
    t_object *found = nullptr;
    if (object_obex_lookup(x, gensym("_parameter"), &found) != ZOV_ERR_NONE)
        return nullptr;
    return found;
}

} // namespace

extern "C" {

// Returns -1 when the number has no attribute, an argument is null or the owner has no enabled
// parameter. Otherwise the result is that of the attribute read, which fills count and atoms.
long object_parameter_getinfo(t_object *x, long property, long *count, t_atom **atoms)
{
    if (property == PARAM_PROPERTY_DEVICESTATE) {
        t_object *hub = object_parameter_get_hub(x);
        if (!hub || !count || !atoms)
            return -1;
        char alloced = 0;
        if (atom_alloc(count, atoms, &alloced) != ZOV_ERR_NONE)
            return -1;
        // The device state travels as a pointer inside an integer atom, so the reader has to cast
        // it back.
        atom_setlong(*atoms, reinterpret_cast<t_atom_long>(object_method(hub, gensym("getdevicestate"))));
        return 0;
    }
    t_symbol *attr = propertyAttr(property);
    t_object *p = count && atoms ? enabledParameter(x) : nullptr;
    if (!attr || !p)
        return -1;
    return object_attr_getvalueof(p, attr, count, atoms);
}

// The device state can be read by number but not written. An empty value is refused with -1 before
// the parameter is looked up.
long object_parameter_setinfo(t_object *x, long property, long count, t_atom *atoms)
{
    t_symbol *attr = propertyAttr(property);
    if (property == PARAM_PROPERTY_DEVICESTATE || !attr || count <= 0 || !atoms)
        return -1;
    t_object *p = enabledParameter(x);
    if (!p || !object_attr_get(p, attr))
        return -1;
    // A write to a read-only attribute, such as parameter_focus, reports success and changes
    // nothing.
    if (object_attr_attr_get(p, attr, gensym("readonly")) && object_attr_attr_getlong(p, attr, gensym("readonly")))
        return 0;
    return object_attr_setvalueof(p, attr, count, atoms);
}

// Returns 1 only when info describes a change: the property number and a newly fetched value. Each
// other message, sender or unknown attribute gives 0.
long object_parameter_notify(t_object *x, t_symbol *, t_symbol *msg, void *sender, void *data,
                             t_parameter_notify_data *info)
{
    if (!info)
        return 0;
    // The old contents are overwritten, not freed, so a caller that reuses the structure must
    // release its earlier atoms first. Count 0 and a null pointer also tell the read below that no
    // buffer is supplied.
    info->property = -1;
    info->count = 0;
    info->atoms = nullptr;
    if (!sender || object_classname(sender) != gensym("param_object"))
        return 0;
    if (msg == gensym("attr_modified")) {
        auto *name = data ? static_cast<t_symbol *>(object_method(data, gensym("getname"))) : nullptr;
        if (!name)
            return 0;
        long property = -1;
        for (long i = 0; i < kPropertyCount; ++i) {
            // A change of parameter_type_enable (number 2) is not reported, although the property
            // can be read and written by number.
            if (i == 2 || !kProperties[i])
                continue;
            if (std::strcmp(kProperties[i], name->s_name) == 0) {
                property = i;
                break;
            }
        }
        if (property < 0)
            return 0;
        info->property = property;
        object_attr_getvalueof(sender, name, &info->count, &info->atoms);
        // The owner may carry a mirror of the attribute under the same name with a leading
        // underscore, as "_parameter_order" for "parameter_order". Touching it passes the change
        // on to whoever watches the owner.
        std::string copy = std::string("_") + name->s_name;
        if (copy.size() > 2047)
            copy.resize(2047);
        t_symbol *copySym = gensym(copy.c_str());
        if (x && object_attr_get(x, copySym))
            object_attr_touch(x, copySym);
        return 1;
    }
    if (msg == gensym("devicestatechanged")) {
        info->property = PARAM_PROPERTY_DEVICESTATE;
        // The atom is allocated here and handed over through info. Its integer is the data pointer
        // of the message, as in object_parameter_getinfo.
        info->atoms = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!info->atoms)
            return 0;
        info->count = 1;
        atom_setlong(info->atoms, reinterpret_cast<t_atom_long>(data));
        return 1;
    }
    return 0;
}

} // extern "C"

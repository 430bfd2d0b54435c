/* The editing layer's seams and their defaults. */
#include "editing/editingseams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::editing {

namespace {

// Each member needs a callable here, because callers invoke seams without testing for null. A new
// seam needs a line here and one in `setEditingSeams`.
EditingSeams defaults()
{
    EditingSeams s;
    s.crashRecovery = [] { return gensym("Ask"); };
    // The return type is spelled out where the body alone would deduce another one (nullptr_t
    // here, int for a plain 0), which would not convert to the member's function pointer type.
    s.parameterObject = [](t_jpatcher *, t_symbol *) -> t_object * { return nullptr; };
    s.insideWorkspaceRestore = []() -> long { return 0; };
    s.commandLabel = [](t_symbol *) -> const char * { return nullptr; };
    s.menuLabel = [](t_symbol *) -> const char * { return nullptr; };
    s.simplePreferences = []() -> t_dictionary * { return nullptr; };
    s.shiftHeld = [] { return juce::ModifierKeys::currentModifiers.isShiftDown(); };
    s.mouseInCanvas = [](t_object *, t_pt *) { return false; };
    s.registeredDictionary = [](t_symbol *) -> t_dictionary * { return nullptr; };
    s.releaseDictionary = [](t_dictionary *) {};
    s.snippetFileSuits = [](t_object *, t_object *) -> long { return 0; };
    s.snippetUrlSuits = [](t_object *, t_object *) -> long { return 0; };
    s.dropSnippetFile = [](t_object *, t_object *, long, t_object *, const char *) {};
    return s;
}

// Built at first use, so the seams can be asked for before any layer has set them.
EditingSeams &current()
{
    static EditingSeams seams = defaults();
    return seams;
}

} // namespace

// Replaces the whole set: a null member goes back to its default, not to what was installed
// before. To change one seam and keep the others, start from a copy of `editingSeams()`.
void setEditingSeams(const EditingSeams &seams)
{
    const EditingSeams d = defaults();
    EditingSeams s = seams;
    zov::keepDefaultWhenNull(s.crashRecovery, d.crashRecovery);
    zov::keepDefaultWhenNull(s.parameterObject, d.parameterObject);
    zov::keepDefaultWhenNull(s.insideWorkspaceRestore, d.insideWorkspaceRestore);
    zov::keepDefaultWhenNull(s.commandLabel, d.commandLabel);
    zov::keepDefaultWhenNull(s.menuLabel, d.menuLabel);
    zov::keepDefaultWhenNull(s.simplePreferences, d.simplePreferences);
    zov::keepDefaultWhenNull(s.shiftHeld, d.shiftHeld);
    zov::keepDefaultWhenNull(s.mouseInCanvas, d.mouseInCanvas);
    zov::keepDefaultWhenNull(s.registeredDictionary, d.registeredDictionary);
    zov::keepDefaultWhenNull(s.releaseDictionary, d.releaseDictionary);
    zov::keepDefaultWhenNull(s.snippetFileSuits, d.snippetFileSuits);
    zov::keepDefaultWhenNull(s.snippetUrlSuits, d.snippetUrlSuits);
    zov::keepDefaultWhenNull(s.dropSnippetFile, d.dropSnippetFile);
    current() = s;
}

// Refers to the live set, so a reference kept by a caller sees later changes.
const EditingSeams &editingSeams() { return current(); }

bool preferenceOn(const char *name, bool fallback)
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    // The symbol can still point to an application object that is gone, so the pointer is checked
    // against the live objects before use.
    if (!app || !live_object_contains(app))
        return fallback;
    t_symbol *s = gensym(name);
    // Without this test, a missing attribute could not be told from one that is off.
    if (!object_attr_get(app, s))
        return fallback;
    return object_attr_getlong(app, s) != 0;
}

} // namespace zov::editing

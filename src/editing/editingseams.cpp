/* The editing layer's seams and their defaults. */
#include "editing/editingseams.h"

#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"

namespace zov::editing {

namespace {

EditingSeams defaults()
{
    EditingSeams s;
    s.crashRecovery = [] { return gensym("Ask"); };
    s.parameterObject = [](t_jpatcher *, t_symbol *) -> t_object * { return nullptr; };
    s.insideWorkspaceRestore = []() -> long { return 0; };
    s.localizedText = [](t_symbol *, t_symbol *) -> const char * { return nullptr; };
    s.commandLabel = [](t_symbol *) -> const char * { return nullptr; };
    s.menuLabel = [](t_symbol *) -> const char * { return nullptr; };
    s.simplePreferences = []() -> t_dictionary * { return nullptr; };
    return s;
}

EditingSeams &current()
{
    static EditingSeams seams = defaults();
    return seams;
}

} // namespace

void setEditingSeams(const EditingSeams &seams)
{
    const EditingSeams d = defaults();
    EditingSeams s = seams;
    zov::keepDefaultWhenNull(s.crashRecovery, d.crashRecovery);
    zov::keepDefaultWhenNull(s.parameterObject, d.parameterObject);
    zov::keepDefaultWhenNull(s.insideWorkspaceRestore, d.insideWorkspaceRestore);
    zov::keepDefaultWhenNull(s.localizedText, d.localizedText);
    zov::keepDefaultWhenNull(s.commandLabel, d.commandLabel);
    zov::keepDefaultWhenNull(s.menuLabel, d.menuLabel);
    zov::keepDefaultWhenNull(s.simplePreferences, d.simplePreferences);
    current() = s;
}

const EditingSeams &editingSeams() { return current(); }

} // namespace zov::editing

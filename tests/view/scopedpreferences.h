/* An application object bound to "zov" for the life of a scope, whose attributes are the
   preferences the view and the editing layer read: those named get their values, the others
   read 0. */
#ifndef ZOV_TESTS_VIEW_SCOPEDPREFERENCES_H
#define ZOV_TESTS_VIEW_SCOPEDPREFERENCES_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zovtest {

// Works by swapping the s_thing of the symbol "zov". Scopes may nest, but must end in the reverse
// order of their start, as each puts back what it found.
class ScopedPreferences {
public:
    ScopedPreferences(std::initializer_list<std::pair<const char *, t_atom_long>> values)
    {
        app = static_cast<App *>(object_alloc(appClass()));
        // A name that is not in kNames matches nothing and is dropped without an error, so a new
        // preference has to be added there first.
        for (const auto &[name, value] : values)
            for (size_t i = 0; i < kCount; ++i)
                if (std::string(kNames[i]) == name)
                    app->values[i] = value;
        previous = gensym("zov")->s_thing;
        gensym("zov")->s_thing = app;
    }
    ~ScopedPreferences()
    {
        // The old binding returns before the object is freed, so the symbol never points at freed
        // memory.
        gensym("zov")->s_thing = previous;
        object_free(app);
    }
    // A copy would free the same object twice and restore the binding twice.
    ScopedPreferences(const ScopedPreferences &) = delete;
    ScopedPreferences &operator=(const ScopedPreferences &) = delete;

private:
    static constexpr const char *kNames[] = {"helpinlockedpatchers", "segpatchcords", "selecttextonclick_patching",
                                             "patchingmechanics", "autoconnectusesmouseposition"};
    static constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
    struct App {
        t_object ob;
        t_atom_long values[kCount];
    };
    static t_class *appClass()
    {
        // The static's initialiser runs once, so the class is registered a single time however
        // many scopes are made.
        static t_class *cls = [] {
            t_class *c = class_new("preferencestestapp", nullptr, nullptr, sizeof(App), nullptr, 0);
            // Attribute i reads values[i] directly through its byte offset.
            for (size_t i = 0; i < kCount; ++i)
                class_addattr(c, attr_offset_new(kNames[i], gensym("long"), 0, nullptr, nullptr,
                                                 static_cast<long>(offsetof(App, values) + i * sizeof(t_atom_long))));
            class_register(gensym("nobox"), c);
            return c;
        }();
        return cls;
    }

    App *app = nullptr;
    void *previous = nullptr;
};

} // namespace zovtest

#endif

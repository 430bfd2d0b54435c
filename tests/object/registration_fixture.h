/* What the registration suites share: a class of observers whose "notify" method records what
   it hears (and can run an action on hearing it), and a count of the frees of each instance. */
#ifndef ZOV_TESTS_OBJECT_REGISTRATION_FIXTURE_H
#define ZOV_TESTS_OBJECT_REGISTRATION_FIXTURE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "objecttest.h"

namespace zovtest {

struct Heard {
    t_object *client;
    t_symbol *name;
    std::string message;
    t_object *sender;
    void *data;
};

struct Observer {
    t_object ob;
    std::function<void(Observer *, const Heard &)> *onHeard;
};

/* Everything observers heard, oldest first, and how often each was freed. */
inline std::vector<Heard> &heard()
{
    static std::vector<Heard> log;
    return log;
}

inline std::map<void *, int> &frees()
{
    static std::map<void *, int> counts;
    return counts;
}

inline void *observerNotify(Observer *x, t_symbol *name, t_symbol *message, t_object *sender, void *data)
{
    Heard h{&x->ob, name, message ? message->s_name : "", sender, data};
    heard().push_back(h);
    if (x->onHeard)
        (*x->onHeard)(x, h);
    return nullptr;
}

inline void observerFree(Observer *x)
{
    ++frees()[x];
    delete x->onHeard;
}

/* A registered class of observers; offset > 0 gives instances a store field. */
inline t_class *newObserverClass(const std::string &name, bool withStoreField = false)
{
    size_t size = sizeof(Observer) + (withStoreField ? sizeof(void *) : 0);
    t_class *c = class_new(name.c_str(), nullptr, zov::asMethod(observerFree), static_cast<long>(size), nullptr, 0);
    class_addmethod(c, zov::asMethod(observerNotify), "notify", ATOM_NOTCALLABLE, 0);
    if (withStoreField)
        class_obexoffset_set(c, static_cast<long>(sizeof(Observer)));
    class_register(gensym("nobox"), c);
    return c;
}

inline Observer *newObserver(t_class *c) { return static_cast<Observer *>(object_alloc(c)); }

inline bool isLive(const void *x) { return zov::live_object_contains(x); }

/* The messages one client heard, in order. */
inline std::vector<std::string> messagesOf(const void *client)
{
    std::vector<std::string> texts;
    for (const Heard &h : heard())
        if (h.client == client)
            texts.push_back(h.message);
    return texts;
}

inline t_atom_long serverCountOf(void *client)
{
    zov::store::ObexRecord *record = zov::store::recordOf(client);
    return record ? record->servercount : -1;
}

inline bool inPointerMap(void *x)
{
    t_object *entry = nullptr;
    return hashtab_lookup(zov::registration_pointer_map(), reinterpret_cast<t_symbol *>(x), &entry) == 0;
}

class RegistrationTest : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        heard().clear();
        frees().clear();
        observerClass = newObserverClass(uniqueName("observer"));
        name_space = gensym(uniqueName("space").c_str());
    }

    t_symbol *name(const char *stem) { return gensym(uniqueName(stem).c_str()); }

    t_class *observerClass = nullptr;
    t_symbol *name_space = nullptr;
};

} // namespace zovtest

#endif

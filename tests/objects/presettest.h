/* What the preset suites share: patchers made from box and cord JSON, test classes that take
   part in presets and record what reaches them, a fake storage object, and one log in order.

   "presettest_dial" is a user-interface box (its own object) with a "value" attribute: "int"
   and "set" store the value and log "<box id> int <n>" ("tick" stores it without a log); its "preset" method describes it with
   preset_int. An optional "realclass" attribute answers another class name.
   "presettest_num" is an ordinary object for object boxes: "int" logs "<text> int <n>" (the
   box id of its box), "preset" uses preset_store("ossl", ...).
   "presettest_actor" runs actorAction() on "go".
   "pattrstorage" is the fake storage: it logs every message as "storage <selector> <atoms>",
   answers "usedslotlist" from usedSlots() (a count of -1 fails) and "slotname_get" with
   "name<n>" for slots in namedSlots(). */
#ifndef ZOV_TESTS_OBJECTS_PRESETTEST_H
#define ZOV_TESTS_OBJECTS_PRESETTEST_H

#include <functional>
#include <string>
#include <vector>

#include "objects/patcherobjectstest.h"
#include "objects/preset.h"

namespace zovtest {

struct StorageAnswer {
    long count = 0;
    std::vector<t_atom_long> slots;
    bool withArray = true;
};

class PresetTest : public PatcherObjectsTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A patcher of these box dictionaries (JSON objects, comma-separated, each with an "id")
       and cords ("source"/"destination" pairs); no loadbang has run. */
    t_jpatcher *patcherOf(const std::string &boxes, const std::string &lines = "");
    static t_object *boxOf(t_jpatcher *p, const char *id);
    static t_object *objectOf(t_jpatcher *p, const char *id);
    static t_jpreset *presetOf(t_jpatcher *p, const char *id = "preset");

    /* Logs outlet k of the preset as "<label> int <n>". */
    void listen(t_jpreset *x, long outlet, const std::string &label);

    /* What the test objects and listeners logged since the last call. */
    static std::vector<std::string> log();

    static void send(t_jpreset *x, const std::string &message);
    /* Runs the main thread's queues (deferred reads, writes and links). */
    void settle() { pumpToIdle(); }

    /* The box's dictionary as the patcher writes it, as JSON text. */
    static std::string savedJson(t_jpreset *x);

    static StorageAnswer &usedSlots();
    /* Runs with the selector of each message the storage hears ("usedslotlist" included). */
    static std::function<void(const char *)> &storageHeard();
    static std::vector<t_atom_long> &namedSlots();
    /* The storage's box tells its clients "slot_modified". */
    static void storageModified(t_jpatcher *p, const char *id);

    std::vector<t_object *> listeners_;
};

/* A box dictionary's JSON for a dial with that id and value. */
std::string dialBox(const char *id, long value);
/* A preset box's JSON with that id and more keys (", ..." text). */
std::string presetBox(const char *id = "preset", const std::string &more = "");
/* An object box with that id and text. */
std::string objectBox(const char *id, const char *text);
std::string cord(const char *from, long outlet, const char *to, long inlet);

/* Whether another thread could take the box's lock now (a box calling out must have let it
   go, see presetinternal.h). */
bool lockFreeElsewhere(t_jpreset *x);

/* The dial's value. */
t_atom_long dialValue(t_object *dial);

/* "presettest_actor" (for object boxes): "go" logs "<box id> go" and runs this. */
std::function<void(t_object *actor)> &actorAction();

/* The test classes, registered once. */
void registerPresetTestClasses();

} // namespace zovtest

#endif

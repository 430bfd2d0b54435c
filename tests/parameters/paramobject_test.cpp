/*
 * Tests the parameter object by itself, its attributes, its tie to the owner, and the hub and
 * registry tables of a patcher. Objects made through the fixture's owner(), loadedOwner() and
 * patcher() are freed in its TearDown; what a test makes with newOwner(), newPatcher() or
 * newDevice() it must free itself or add to made_. Many tests write the parameter's fields
 * directly, which runs no attribute setter, and then look at what one call or notification makes
 * of them.
 */
#include "paramtest.h"

#include "object/atomaccessors.h"
#include "data/dictionary.h"
#include "object/attributes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

#include <algorithm>
#include <cstdio>

namespace zovtest {
namespace {

class ParamObject : public ParamTest {};

TEST_F(ParamObject, NewParameterHasDefaults)
{
    // Neither a long name is set nor param_object_loadfn called, so the values below are those a
    // parameter has before loading. Adding the owner to made_ leaves its release to TearDown.
    TestOwner *o = newOwner(nullptr);
    made_.push_back(&o->ob);
    t_param_object *p = o->param;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PARAM_TYPE_FLOAT);
    EXPECT_EQ(p->mmin, 0);
    EXPECT_EQ(p->mmax, 127);
    EXPECT_EQ(p->unitstyle, PARAM_UNIT_NATIVE);
    EXPECT_EQ(p->exponent, 1.0);
    EXPECT_EQ(p->steps, 0);
    EXPECT_EQ(p->speedlim, 1.0);
    EXPECT_EQ(p->index, -1);
    EXPECT_STREQ(p->longname->s_name, "");
    EXPECT_EQ(p->ready, 0);
}

} // namespace
} // namespace zovtest

namespace zovtest {
namespace {

class ParamObjectNotifications : public ParamTest {};

// Checks which attributes a user may read or write: the index neither, the learning mode and the
// two file paths read only, the order both.
TEST_F(ParamObjectNotifications, HiddenAttributesRefuseUsers)
{
    TestOwner *o = owner();
    const struct {
        const char *name;
        bool userGet, userSet;
    } cases[] = {{"parameter_index", false, false},
                 {"parameter_learning_mode", true, false},
                 {"parameter_fileref_displaypath", true, false},
                 {"parameter_fileref_path", true, false},
                 {"parameter_order", true, true}};
    for (const auto &c : cases) {
        auto *attr = reinterpret_cast<t_attr *>(object_attr_get(reinterpret_cast<t_object *>(o->param), gensym(c.name)));
        ASSERT_NE(attr, nullptr) << c.name;
        EXPECT_EQ(attr_usercanget(attr) != 0, c.userGet) << c.name;
        EXPECT_EQ(attr_usercanset(attr) != 0, c.userSet) << c.name;
    }
    // The learning mode can't be set by code either, which is a separate flag from the one for
    // users.
    EXPECT_EQ(attr_canset(reinterpret_cast<t_attr *>(
                  object_attr_get(reinterpret_cast<t_object *>(o->param), gensym("parameter_learning_mode")))),
              0);
}

// An enum's range follows its items, not the stored limits: four items read as 0 to 3, although
// the fields were set to -40 and 900.
TEST_F(ParamObjectNotifications, EnumRangeReadsAsIntegers)
{
    TestOwner *o = owner();
    t_atom items[4] = {zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym("b")), zov::symbolAtom(gensym("c")),
                       zov::symbolAtom(gensym("d"))};
    o->param->mmin = -40;
    o->param->mmax = 900;
    object_attr_setvalueof(o->param, gensym("parameter_enum"), 4, items);
    t_atom t = zov::longAtom(PARAM_TYPE_ENUM);
    object_attr_setvalueof(o->param, gensym("parameter_type"), 1, &t);
    for (const char *name : {"parameter_mmin", "parameter_mmax"}) {
        long ac = 0;
        // Passing a null pointer and a zero count makes the getter allocate the atoms, so each
        // round frees them.
        t_atom *av = nullptr;
        object_attr_getvalueof(o->param, gensym(name), &ac, &av);
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(av[0].a_type, ATOM_LONG);
        EXPECT_EQ(atom_getlong(av), std::string(name) == "parameter_mmin" ? 0 : 3);
        sysmem_freeptr(av);
    }
}

// The first two rows meet all conditions; each later row breaks just one of them: the type, the
// visibility, the index or the enable flag.
TEST_F(ParamObjectNotifications, AutomatedNeedsANumberAnIndexAndFullVisibility)
{
    const struct {
        int32_t type;
        t_atom_long index;
        char invisible, enable;
        long automated;
    } cases[] = {
        {PARAM_TYPE_FLOAT, 0, PARAM_VIS_AUTOMATED, 1, 1}, {PARAM_TYPE_ENUM, 3, PARAM_VIS_AUTOMATED, 1, 1},
        {PARAM_TYPE_BLOB, 0, PARAM_VIS_AUTOMATED, 1, 0},  {PARAM_TYPE_FILE, 0, PARAM_VIS_AUTOMATED, 1, 0},
        {PARAM_TYPE_FLOAT, 0, PARAM_VIS_STORED, 1, 0},    {PARAM_TYPE_FLOAT, 0, PARAM_VIS_HIDDEN, 1, 0},
        {PARAM_TYPE_FLOAT, -1, PARAM_VIS_AUTOMATED, 1, 0}, {PARAM_TYPE_FLOAT, 0, PARAM_VIS_AUTOMATED, 0, 0},
    };
    TestOwner *o = owner();
    for (const auto &c : cases) {
        // All four fields are rewritten for each row, so one owner serves them all and no row
        // depends on the one before.
        o->param->type = c.type;
        o->param->index = c.index;
        o->param->invisible = c.invisible;
        o->parameter_enable = c.enable;
        EXPECT_EQ(object_parameter_is_automated(&o->ob), c.automated) << c.type << " " << c.index;
    }
    EXPECT_EQ(object_parameter_is_automated(nullptr), 0);
}

// A parameter can outlive its owner: it loses the owner and patcher pointers, is marked bogus, and
// keeps the last value, here 33, in its cache.
TEST_F(ParamObjectNotifications, DeletedOwnerLeavesItsPathAndValue)
{
    t_object *holder = patcher();
    TestOwner *o = loadedOwner(holder, "dial");
    param_object_parameter_setlval(o->param, 33);
    t_param_object *p = o->param;
    // Cleared so that ownerFree doesn't free the parameter along with the owner.
    o->param = nullptr;
    // Taken off the list before the free below, or TearDown would free the owner a second time.
    made_.erase(std::find(made_.begin(), made_.end(), &o->ob));
    object_free(o);
    EXPECT_EQ(p->owner, nullptr);
    EXPECT_EQ(p->bogus, 2);
    ASSERT_EQ(p->cached_count, 1);
    EXPECT_EQ(atom_getfloat(p->cached), 33);
    EXPECT_EQ(p->patcher, nullptr);
    // Without an owner, what needs the owner does nothing.
    param_object_parameter_setlval(p, 5);
    long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(param_object_parameter_mval_get(p, nullptr, &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(param_object_get_boxpath(p), gensym(""));
    // The hub frees bogus parameters with itself (the patcher at tear-down).
}

// The value is written straight into the owner's field, so only the "modified" notification can
// tell the parameter to fetch it. The guard must be back at 0 afterwards.
TEST_F(ParamObjectNotifications, OwnersModificationRefreshesTheStoredValue)
{
    TestOwner *o = owner();
    o->param->type = PARAM_TYPE_FLOAT;
    o->param->invisible = PARAM_VIS_STORED;
    o->value = 12;
    object_notify(&o->ob, gensym("modified"), nullptr);
    ASSERT_NE(o->param->storedval, nullptr);
    EXPECT_EQ(atomarray_getsize(o->param->storedval), 1);
    EXPECT_EQ(o->param->ownermod_guard, 0);
}

TEST_F(ParamObjectNotifications, AutomationNotificationsNeedAClient)
{
    TestOwner *o = owner();
    t_object *p = reinterpret_cast<t_object *>(o->param);
    object_method(p, gensym("parameter_autoclient_add"));
    EXPECT_EQ(o->param->autoclients, 1);
    object_method(p, gensym("parameter_autoclient_remove"));
    EXPECT_EQ(o->param->autoclients, 0);
}

// Follows one hub through the ways to reach it: both lookups by patcher must give the same object,
// and the registry name must have a registered entry and a bound s_thing while the hub lives.
TEST_F(ParamObjectNotifications, HubTablesAndTheHostDevice)
{
    t_object *holder = patcher();
    t_object *hub = parameter_get_hub_for_patcher(holder, 1);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(object_classname(hub), gensym("param_hub"));
    EXPECT_EQ(parameter_get_hub_for_patcher(holder, 0), hub);
    EXPECT_EQ(object_parameter_get_hub(holder), hub);
    t_symbol *registry = param_object_patcher_to_hashtab_name(holder);
    EXPECT_NE(object_findregistered(gensym("parameter"), registry), nullptr);
    EXPECT_NE(registry->s_thing, nullptr);
    EXPECT_EQ(object_method(hub, gensym("getowner")), holder);
    EXPECT_EQ(object_method(hub, gensym("has_gathered")), nullptr);

    t_object *device = newDevice("zfu_device");
    attachDevice(holder, device);
    t_object *answer = nullptr;
    // The device comes back through the pointer argument, not as the method's result.
    object_method(holder, gensym("getplugdevice"), &answer);
    EXPECT_EQ(answer, device);
    TestOwner *o = owner(holder);
    EXPECT_EQ(object_parameter_is_in_Uvra(&o->ob), 1);
    EXPECT_EQ(object_parameter_is_in_zovtilde(reinterpret_cast<t_object *>(o->param)), 0);
    // The patcher lives on until TearDown, so its reference is removed before the device is freed.
    object_obex_chuck(holder, gensym("##plugdevice##"));
    object_free(device);
    EXPECT_EQ(param_object_patcher_to_hashtab_name(nullptr), gensym(""));
}

// The name is built from the address: a patcher at 0x5000 gives "__parameter_0x5000" where %p
// prints the 0x prefix. This patcher bypasses the fixture, so the test frees it.
TEST_F(ParamObjectNotifications, HubTableNameIsThePatchersAddress)
{
    t_object *holder = &newPatcher()->ob;
    char expected[64];
    std::snprintf(expected, sizeof expected, "__parameter_%p", static_cast<void *>(holder));
    EXPECT_STREQ(param_object_patcher_to_hashtab_name(holder)->s_name, expected);
    object_free(holder);
}

TEST_F(ParamObjectNotifications, FreedPatcherTakesItsHubAndTables)
{
    t_object *holder = &newPatcher()->ob;
    // Fetched before the patcher is freed, since the name depends on it; the symbol itself stays
    // usable afterwards for checking that both tables are gone.
    t_symbol *registry = param_object_patcher_to_hashtab_name(holder);
    ASSERT_NE(parameter_get_hub_for_patcher(holder, 1), nullptr);
    object_free(holder);
    EXPECT_EQ(object_findregistered(gensym("parameter"), registry), nullptr);
    EXPECT_EQ(registry->s_thing, nullptr);
}

} // namespace
} // namespace zovtest

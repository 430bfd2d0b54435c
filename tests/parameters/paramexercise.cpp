/*
 * Feeds arbitrary bytes to the parameter layer and checks the answers with gtest macros. One
 * function cuts its input into units, a typed text and a number, and runs them through a single
 * parameter's conversions. The other fills a patcher with enabled parameters and hands the whole
 * input to their hub as JSON and as a blob. Both build their own objects and free them at the end,
 * dependents first.
 */
#include "paramexercise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/objectparameter.h"
#include "parameters/paramobject.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertest.h"

namespace zovtest::parameters {

namespace {

// The initialiser of the static runs on the first call only, so the class is registered once and
// later calls share the pointer.
t_class *ownerClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("paramexercise_owner", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

void exerciseUnitBytes(const std::string &bytes)
{
    // units \0 text \0 eight bytes of the value
    const size_t first = bytes.find('\0');
    // Without a NUL, first is npos and substr takes the whole input as units; the text stays empty
    // and the value 0.
    const std::string units = bytes.substr(0, first);
    std::string text, rest;
    if (first != std::string::npos) {
        // For "dB\0" followed by "12\0", first is 2 and second is 5: the text is the 2 bytes from
        // position 3, and the value starts at 6.
        const size_t second = bytes.find('\0', first + 1);
        text = bytes.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos)
            rest = bytes.substr(second + 1);
    }
    double value = 0;
    // Fewer than eight bytes fill only the front of value, and the rest keeps the zero bytes it
    // started with; bytes past the eighth are ignored.
    std::memcpy(&value, rest.data(), std::min(rest.size(), sizeof value));

    auto *owner = static_cast<t_object *>(object_alloc(ownerClass()));
    auto *p = static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), owner));
    ASSERT_NE(p, nullptr);
    p->units = gensym(units.c_str());
    // The range is symmetric with the value at one end: both -3 and 3 give -3 to 3.
    p->mmin = value < 0 ? value : -value;
    p->mmax = value < 0 ? -value : value;
    for (int32_t type = PARAM_TYPE_FLOAT; type <= PARAM_TYPE_FILE; ++type) {
        for (int32_t style = PARAM_UNIT_INT; style <= PARAM_UNIT_NATIVE; ++style) {
            p->type = type;
            p->unitstyle = style;
            char out[PARAM_VALUETEXT_SIZE];
            // The filler holds no NUL, so one found after the call was written by the call.
            std::memset(out, 'x', sizeof out);
            param_object_parameter_valuetostring(p, out, sizeof out, value);
            ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
            double read = 0;
            EXPECT_EQ(param_object_parameter_stringtovalue(p, &read, text.c_str()), 0);
            param_object_parameter_valuetostring(p, out, sizeof out, read);
            ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
        }
    }
    // The parameter goes first, while the owner it was created with still exists.
    object_free(p);
    object_free(owner);
}

void exerciseHubBytes(const std::string &bytes)
{
    t_object *holder = &newPatcher()->ob;
    std::vector<t_object *> testers;
    for (long type = PARAM_TYPE_FLOAT; type <= PARAM_TYPE_FILE; ++type) {
        for (long visibility = PARAM_VIS_AUTOMATED; visibility <= PARAM_VIS_HIDDEN; ++visibility) {
            auto *t = static_cast<t_object *>(object_new(gensym("box"), gensym("param_tester")));
            ASSERT_NE(t, nullptr);
            testers.push_back(t);
            // Stored as a reference, so freeing a box leaves the patcher alone.
            object_obex_storeflags(t, gensym("#P"), holder, OBJ_FLAG_REF);
            object_attr_setlong(t, gensym("parameter_enable"), 1);
            t_param_object *p = object_parameter_lookup(t, 0);
            ASSERT_NE(p, nullptr);
            object_attr_setlong(p, gensym("parameter_type"), type);
            object_attr_setlong(p, gensym("parameter_invisible"), visibility);
            // Type and visibility are appended as digits, so 2 and 1 give "p21" and the parameters
            // don't share a long name.
            t_atom name = zov::symbolAtom(gensym(("p" + std::to_string(type) + std::to_string(visibility)).c_str()));
            eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
            object_attr_setvalueof(p, gensym("parameter_longname"), 1, &name);
            eventcontext_end();
            param_object_loadfn(p);
        }
    }
    t_object *hub = parameter_get_hub_for_patcher(holder, 0);
    ASSERT_NE(hub, nullptr);
    object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
    object_method(hub, gensym("swap"));
    // The JSON calls see the bytes only up to the first NUL; "setblob" gets the length too, and so
    // the bytes after it.
    object_method(hub, gensym("restoreparamsfromjson"), bytes.c_str());
    object_method(hub, gensym("setblob"), bytes.data(), reinterpret_cast<void *>(static_cast<long>(bytes.size())));
    object_method(hub, gensym("restoreremotesfromjson"), bytes.c_str());
    // The hub fills in this handle; it is freed here, after its text has been read back.
    t_handle text = nullptr;
    ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstojson"), &text)), 0);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(*text, nullptr);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), *text)), 0) << *text;
    sysmem_freehandle(text);
    for (t_object *t : testers)
        object_free(t);
    object_free(holder);
}

} // namespace zovtest::parameters

#include "paramexercise.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paramobject.h"

namespace zovtest::parameters {

namespace {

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
    const std::string units = bytes.substr(0, first);
    std::string text, rest;
    if (first != std::string::npos) {
        const size_t second = bytes.find('\0', first + 1);
        text = bytes.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos)
            rest = bytes.substr(second + 1);
    }
    double value = 0;
    std::memcpy(&value, rest.data(), std::min(rest.size(), sizeof value));

    auto *owner = static_cast<t_object *>(object_alloc(ownerClass()));
    auto *p = static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), owner));
    ASSERT_NE(p, nullptr);
    p->units = gensym(units.c_str());
    p->mmin = value < 0 ? value : -value;
    p->mmax = value < 0 ? -value : value;
    for (int32_t type = PARAM_TYPE_FLOAT; type <= PARAM_TYPE_FILE; ++type) {
        for (int32_t style = PARAM_UNIT_INT; style <= PARAM_UNIT_NATIVE; ++style) {
            p->type = type;
            p->unitstyle = style;
            char out[PARAM_VALUETEXT_SIZE];
            std::memset(out, 'x', sizeof out);
            param_object_parameter_valuetostring(p, out, sizeof out, value);
            ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
            double read = 0;
            EXPECT_EQ(param_object_parameter_stringtovalue(p, &read, text.c_str()), 0);
            param_object_parameter_valuetostring(p, out, sizeof out, read);
            ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
        }
    }
    object_free(p);
    object_free(owner);
}

} // namespace zovtest::parameters

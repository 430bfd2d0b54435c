/* The class as the patcher layer's set-up registers it: found by name in "nobox", its messages
   reachable by object_method only, "sr" through its method with a double. */
#include <gtest/gtest.h>

#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "soundtest.h"

namespace {

using SoundFileClass = zovtest::SoundTest;

TEST_F(SoundFileClass, IsRegisteredInNoboxByThePatcherLayersSetUp)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("jsoundfile"));
    ASSERT_NE(c, nullptr);
    t_jsoundfile *x = zovtest::newSoundFile();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), c);
    EXPECT_EQ(jsoundfile_getformat(x), long(zovtest::code("FLAC")));

    // "sr" takes its double by value: through the method itself, truncated toward zero.
    using SrMethod = t_atom_long (*)(t_jsoundfile *, double);
    auto sr = reinterpret_cast<SrMethod>(reinterpret_cast<void (*)()>(object_getmethod(x, gensym("sr"))));
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(sr(x, 22050.99), 22050);
    EXPECT_EQ(sr(x, -3.7), -3);
    EXPECT_EQ(x->samplerate, -3);
    EXPECT_EQ(zovtest::callLong(x, "format", reinterpret_cast<void *>(intptr_t(zovtest::code("WAVE")))),
              long(zovtest::code("WAVE")));

    // Not callable from a typed message: the typed call is refused.
    t_atom rv;
    EXPECT_NE(object_method_typed(x, gensym("getlength"), 0, nullptr, &rv), 0);
    object_free(x);
}

} // namespace

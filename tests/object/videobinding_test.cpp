/* The video extension's dispatch entry points, bound from the object bound to "vorlen", and
   the message sending and method lookup of 'VOR!' objects through them. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/classicclass.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "objecttest.h"

namespace {

using zov::asMethod;

// The position of each name is its index elsewhere: boundPointer must list the pointers in the
// same order, and newExtension gives positions 0 and 1 functions of their own.
const char *const entryNames[12] = {"exp_vor_object_method",
                                    "exp_vor_object_getmethod",
                                    "exp_vor_object_findregistered",
                                    "exp_zov_vor_obex_vorob_get",
                                    "exp_zov_vor_method_is_attr",
                                    "exp_zov_vor_method_is_undocumented",
                                    "exp_zov_vor_method_is_groupreference",
                                    "exp_zov_vor_obex_attrlist_get",
                                    "exp_vor_mop_ioproc_tosym",
                                    "exp_zov_vor_classex_get",
                                    "exp_zov_defer_method",
                                    "exp_zov_vor_usurp_method"};

// Loads the pointer once and drops its function type, so that entry points of different signatures
// can all be compared with null.
template <typename Function>
void *address(const std::atomic<Function> &pointer)
{
    return reinterpret_cast<void *>(pointer.load());
}

// The default case serves index 11, and a larger index would land there as well, so callers keep
// to 0 through 11.
void *boundPointer(int i)
{
    switch (i) {
    case 0: return address(ptr_vor_object_method);
    case 1: return address(ptr_vor_object_getmethod);
    case 2: return address(ptr_vor_object_findregistered);
    case 3: return address(ptr_zov_vor_obex_vorob_get);
    case 4: return address(ptr_zov_vor_method_is_attr);
    case 5: return address(ptr_zov_vor_method_is_undocumented);
    case 6: return address(ptr_zov_vor_method_is_groupreference);
    case 7: return address(ptr_zov_vor_obex_attrlist_get);
    case 8: return address(ptr_vor_mop_ioproc_tosym);
    case 9: return address(ptr_zov_vor_classex_get);
    case 10: return address(ptr_zov_defer_method);
    default: return address(ptr_zov_vor_usurp_method);
    }
}

struct Thing {
    t_object ob;
    t_atom_long value;
};

// Atomic because several threads send at the same time in the last test.
std::atomic<int> g_classicCalls{0};
std::atomic<int> g_extensionCalls[2];

void *classicFoo(Thing *x)
{
    ++g_classicCalls;
    return x;
}

/* Two extensions' "exp_vor_object_method": each counts its calls and answers its own mark. */
template <int Which>
void *extensionObjectMethod(t_object *, t_symbol *, void *p1, void *, void *, void *, void *, void *, void *, void *)
{
    ++g_extensionCalls[Which];
    // The mark is added to the word sent, so a result tells both: word 7 comes back as 107 from
    // extension 0 and would be 207 from extension 1.
    return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(p1) + 100 * (Which + 1));
}

// Answers a function other than classicFoo, so a lookup that went through the extension can be
// told from one in the object's own message list.
template <int Which>
method extensionGetMethod(t_object *, t_symbol *)
{
    return asMethod(&extensionObjectMethod<Which>);
}

// Fills the entry points other than the first two, where a test needs only a non-null address.
void entryNobodyCalls() {}

// addmess takes no class argument, so it has to stand between c_new and c_install, which hands the
// finished class over in c. The counter gives each class its own name, since one test may build
// several.
t_class *classicClass(const std::vector<std::pair<std::string, method>> &methods)
{
    static int counter = 0;
    t_class *c = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym(("videobinding_" + std::to_string(++counter)).c_str()), nullptr, sizeof(Thing), 0, 0);
    for (const auto &[name, fun] : methods)
        addmess(fun, name.c_str(), 0);
    c_install(&c);
    return c;
}

std::vector<t_object *> g_extensions; /* freed after each test */

/* An extension object answering every entry point but the one at `missing` (-1: none). */
template <int Which>
t_object *newExtension(int missing)
{
    std::vector<std::pair<std::string, method>> methods;
    for (int i = 0; i < 12; ++i) {
        // With the name left out, the class has no method to answer for that entry point.
        if (i == missing)
            continue;
        method fun = i == 0   ? asMethod(&extensionObjectMethod<Which>)
                     : i == 1 ? asMethod(&extensionGetMethod<Which>)
                              : asMethod(&entryNobodyCalls);
        methods.emplace_back(entryNames[i], fun);
    }
    // The list owns the extension, and the returned pointer is only borrowed. A test that frees
    // one itself must also take it off the list.
    g_extensions.push_back(static_cast<t_object *>(newobject(classicClass(methods))));
    return g_extensions.back();
}

class VideoBinding : public zovtest::ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // A complete binding outlives the object it came from, so it is reset before each test as
        // well as after; otherwise a test would still see the extension of the previous one.
        zov::resetVideoBindingForTests();
        vorlen()->s_thing = nullptr;
        g_classicCalls = 0;
        g_extensionCalls[0] = 0;
        g_extensionCalls[1] = 0;
        /* a classic class whose list head carries the video extension's class word */
        t_class *c = classicClass({{"foo", asMethod(&classicFoo)}});
        // Held in 64 bits because the memcpy below writes all eight bytes over the start of the
        // entry's type field.
        const std::uint64_t vorWord = 0x564F5221;
        std::memcpy(c->c_messlist[0].m_type, &vorWord, sizeof vorWord);
        video = static_cast<t_object *>(newobject(c));
    }

    void TearDown() override
    {
        // The symbol and the binding let go of the extensions before these are freed, so neither
        // is left pointing at a dead object.
        vorlen()->s_thing = nullptr;
        zov::resetVideoBindingForTests();
        for (t_object *extension : g_extensions)
            object_free(extension);
        g_extensions.clear();
        object_free(video);
    }

    static t_symbol *vorlen() { return gensym("vorlen"); }
    // The result names the route taken: classicFoo returns the object itself, an extension returns
    // the word plus its mark.
    void *send(long word) { return object_method(video, gensym("foo"), reinterpret_cast<void *>(word)); }

    t_object *video = nullptr;
};

} // namespace

TEST_F(VideoBinding, WithoutTheExtensionVideoObjectsAreSentTheirMessagesLikeClassicOnes)
{
    struct Case {
        const char *what;
        t_object *bound;
    };
    t_object *freed = newExtension<0>(-1);
    object_free(freed);
    // Already freed above, so it must not stay in the list that TearDown frees.
    g_extensions.pop_back();
    const Case cases[] = {{"nothing bound", nullptr},
                          {"a number bound", reinterpret_cast<t_object *>(std::intptr_t{42})},
                          {"a freed object bound", freed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vorlen()->s_thing = c.bound;
        EXPECT_EQ(obex_vor_init(), 0);
        g_classicCalls = 0;
        EXPECT_EQ(send(1), video);
        EXPECT_EQ(g_classicCalls.load(), 1);
        EXPECT_EQ(object_getmethod(video, gensym("foo")), asMethod(&classicFoo));
    }
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(VideoBinding, AnExtensionLackingOneEntryPointIsLookedUpAgainInFullEachTime)
{
    // The last, the first and a middle position, so a lookup that stops early or checks only one
    // end would be noticed.
    for (int missing : {11, 0, 5}) {
        SCOPED_TRACE(entryNames[missing]);
        vorlen()->s_thing = newExtension<0>(missing);
        EXPECT_EQ(obex_vor_init(), 0);
        // The second call must fail like the first: an incomplete attempt may not be remembered as
        // a success.
        EXPECT_EQ(obex_vor_init(), 0);
        // The eleven entry points that were found are stored even though the attempt as a whole
        // fails.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(boundPointer(i) == nullptr, i == missing) << entryNames[i];
        // For 11 and 5 the message entry point itself is bound, yet the message must still go the
        // classic way because the set is incomplete.
        EXPECT_EQ(send(1), video);
    }
    EXPECT_EQ(g_extensionCalls[0].load(), 0);
}

TEST_F(VideoBinding, OnceBoundTheFirstExtensionStaysInUse)
{
    vorlen()->s_thing = newExtension<0>(-1);
    EXPECT_EQ(obex_vor_init(), 1);
    EXPECT_EQ(send(7), reinterpret_cast<void *>(107));
    EXPECT_EQ(object_getmethod(video, gensym("foo")), asMethod(&extensionObjectMethod<0>));

    // A second complete extension changes nothing: the next send still gives 107 and not 207.
    vorlen()->s_thing = newExtension<1>(-1);
    EXPECT_EQ(obex_vor_init(), 1);
    EXPECT_EQ(send(7), reinterpret_cast<void *>(107));
    // Two sends make two calls; the lookup in between goes through extensionGetMethod, which
    // counts nothing.
    EXPECT_EQ(g_extensionCalls[0].load(), 2);
    EXPECT_EQ(g_extensionCalls[1].load(), 0);
    EXPECT_EQ(g_classicCalls.load(), 0);
}

/* Every message sent while the binding is first made goes either the classic way or through a
   bound entry point, never through a null one. */
TEST_F(VideoBinding, EightThreadsSendingDuringTheFirstBindingAllReachTheExtension)
{
    // This test does not call obex_vor_init itself, so the binding has to come about through the
    // sends, with all eight threads racing for it.
    vorlen()->s_thing = newExtension<0>(-1);
    constexpr int threads = 8, messages = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&] {
            // Word 1 comes back as 101 from extension 0; the classic route would return the object
            // and be counted as wrong.
            for (int i = 0; i < messages; ++i)
                if (send(1) != reinterpret_cast<void *>(101))
                    ++wrong;
        });
    for (std::thread &t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Read after the joins, so all 8 * 500 = 4000 sends have finished.
    EXPECT_EQ(g_extensionCalls[0].load(), threads * messages);
    EXPECT_EQ(g_classicCalls.load(), 0);
}

/*
 * Sends the application object its two signed-text messages, first through object_method and then
 * as typed messages. A dictionary is written as text with one key string and read back from that
 * text with the other, and a key string with no comma is refused. The typed sends must give null
 * and a console line for each name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/zovobject.h"
#include "data/dictionary.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

// A 64-bit pair made for this test: "exponent,modulus".
const char *const publicKey = "10001,a2264e2a54b0ae7b";
const char *const privateKey = "4100fc3a65e066a1,a2264e2a54b0ae7b";

// object_method answers with a pointer-sized value, so the error code travels as a pointer; going
// through t_ptr_int first keeps a code such as -1 intact when it is narrowed.
t_zov_err result(void *answer) { return static_cast<t_zov_err>(reinterpret_cast<t_ptr_int>(answer)); }

TEST(ZovSignedTextMessages, SignAndOpenADictionaryThroughTheApplicationObject)
{
    t_object *zov = zov::app::zovObject();
    ASSERT_NE(zov, nullptr);
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("sent"), gensym("as text"));
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(result(object_method(zov, gensym("dictionarytosignedtext"), privateKey, d, h)), 0);
    // The handle starts at size 0 and the message grows it. Its last byte is left out here, so
    // text.size() below is the length without that byte.
    const std::string text(*h, sysmem_handlesize(h) - 1);
    EXPECT_NE(text.find("----------begin_zov5_patcher----------"), std::string::npos);

    t_dictionary *opened = nullptr;
    EXPECT_EQ(result(object_method(zov, gensym("signedtexttodictionary"), publicKey, text.c_str(),
                                   reinterpret_cast<void *>(static_cast<t_ptr_int>(text.size())), &opened)),
              0);
    ASSERT_NE(opened, nullptr);
    t_symbol *sent = nullptr;
    EXPECT_EQ(dictionary_getsym(opened, gensym("sent"), &sent), 0);
    EXPECT_EQ(sent, gensym("as text"));
    object_free(opened);

    t_dictionary *refused = nullptr;
    // The same digits with a space where the comma belongs: the answer is -1 and the out pointer
    // stays null, so this half leaves no dictionary to free.
    EXPECT_EQ(result(object_method(zov, gensym("signedtexttodictionary"), "10001 a2264e2a54b0ae7b", text.c_str(),
                                   reinterpret_cast<void *>(static_cast<t_ptr_int>(text.size())), &refused)),
              -1);
    EXPECT_EQ(refused, nullptr);
    sysmem_freehandle(h);
    object_free(d);
}

TEST(ZovSignedTextMessages, PatchersCannotSendThem)
{
    t_object *zov = zov::app::zovObject();
    t_atom args[3] = {zovtest::symbolAtom("1,3"), zovtest::symbolAtom("x"), zovtest::symbolAtom("y")};
    zovtest::consoleLines();
    for (const std::string name : {"dictionarytosignedtext", "signedtexttodictionary"}) {
        EXPECT_EQ(typedmess(zov, gensym(name.c_str()), 3, args), nullptr) << name;
        const std::vector<std::string> texts = zovtest::consoleTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "bad arguments for message \"" + name + "\""), texts.end());
    }
}

} // namespace

/* Atoms and dictionaries to page values and back, through the converters as the page bridge
   uses them. */
#include <climits>
#include <string>

#include "../data/datatest.h"
#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "web/bridge/valueconversion.h"
#include "web/channel/valuecodec.h"
#include "zov/linklist.h"
#include "zov/memory.h"

namespace {

using namespace zovtest;

// Adds nothing to DataTest; it only groups the conversion cases.
class WebValues : public DataTest {};

// Seven atoms written from slot 2 on make a list of nine. Slots 0 and 1 come out as null because
// nothing was written to them, and a separator or an unsupported object still takes up its slot.
TEST_F(WebValues, AtomsGoIntoSlotsByTypeAndOffsetGrowsTheList)
{
    t_string *text = string_new("same");
    // A linklist serves as an object that is neither text, array nor dictionary. The cast goes
    // through void because static_cast refuses a direct conversion between unrelated pointer
    // types.
    t_object *other = static_cast<t_object *>(static_cast<void *>(linklist_new()));
    t_atom semicolon{}, comma{};
    semicolon.a_type = ATOM_SEMICOLON;
    comma.a_type = ATOM_COMMA;
    // The sum is done in t_atom_long, so it does not overflow an int: 2147483648 is 0x80000000,
    // and those 32 bits read as signed are INT_MIN.
    t_atom atoms[] = {longAtom(t_atom_long{INT_MAX} + 1), floatAtom(0.1234567890123), symbolAtom("same"),
                      objectAtom(text), semicolon, comma, objectAtom(other)};
    auto list = CefListValue::Create();
    SetListFromAtoms(7, atoms, list, 2);
    ASSERT_EQ(list->GetSize(), 9u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetType(1), VTYPE_NULL);
    EXPECT_EQ(list->GetInt(2), INT_MIN) << "the low 32 bits, wrapped";
    EXPECT_EQ(list->GetDouble(3), 0.1234567890123);
    EXPECT_EQ(list->GetString(4), "same");
    EXPECT_EQ(list->GetString(5), "same") << "a string object arrives as its text";
    EXPECT_EQ(list->GetType(6), VTYPE_NULL);
    EXPECT_EQ(list->GetType(7), VTYPE_NULL);
    EXPECT_EQ(list->GetType(8), VTYPE_NULL) << "an object of another class has no value";

    // A longer list keeps its length and the slots below the offset.
    auto longer = CefListValue::Create();
    longer->SetString(0, "id");
    // Two atoms at offset 1 need only three slots, so a converter that set the size to offset plus
    // count would cut this list from 10 to 3.
    longer->SetSize(10);
    t_atom pair[] = {longAtom(1), longAtom(2)};
    SetListFromAtoms(2, pair, longer, 1);
    EXPECT_EQ(longer->GetSize(), 10u);
    EXPECT_EQ(longer->GetString(0), "id");
    EXPECT_EQ(longer->GetInt(2), 2);
    object_free(text);
    object_free(other);
}

TEST_F(WebValues, NestedArraysAndDictionariesBecomeNestedContainers)
{
    t_atom leaf[] = {longAtom(4), symbolAtom("deep")};
    t_atomarray *inner = atomarray_new(2, leaf);
    t_dictionary *middle = dictionary_new();
    // From here inner belongs to middle and gets no free of its own below.
    dictionary_appendatomarray(middle, gensym("array"), reinterpret_cast<t_object *>(inner));
    t_atom top = objectAtom(middle);
    t_atomarray *outer = atomarray_new(1, &top);
    t_atom outerAtom = objectAtom(outer);

    auto list = CefListValue::Create();
    SetListFromAtoms(1, &outerAtom, list, 0);
    // The path down is slot 0 (outer as a list), its slot 0 (middle as a dictionary), then the key
    // "array" (inner as a list).
    ASSERT_EQ(list->GetType(0), VTYPE_LIST);
    auto dict = list->GetList(0)->GetDictionary(0);
    ASSERT_TRUE(dict);
    auto leaves = dict->GetList("array");
    ASSERT_TRUE(leaves);
    EXPECT_EQ(leaves->GetInt(0), 4);
    EXPECT_EQ(leaves->GetString(1), "deep");
    // outer only points to middle, so freeing outer must leave middle alive for the next line to
    // free.
    object_free(outer);
    object_free(middle);
}

TEST_F(WebValues, ADictionaryThatHoldsItselfEnds)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("n"), 1);
    // The dictionary becomes its own child, so a conversion that recursed without a limit would
    // not return.
    dictionary_appenddictionary(d, gensym("me"), reinterpret_cast<t_object *>(d));
    auto out = CefDictionaryValue::Create();
    SetDictionaryFromZovDictionary(d, out);
    int levels = 0;
    // Each step goes one copy deeper. The walk ends at the level where the converter stopped and
    // "me" holds no dictionary.
    for (auto at = out; at; at = at->GetDictionary("me"))
        ++levels;
    // Keeps the check below from passing with a limit so low that nothing nested is converted at
    // all.
    EXPECT_GT(levels, 1);
    EXPECT_EQ(levels, zov::web::kMaxValueDepth);
    EXPECT_EQ(out->GetInt("n"), 1);
    // The entry for itself has to go before the free, or d would be reached again through its own
    // contents.
    dictionary_chuckentry(d, gensym("me"));
    object_free(d);
}

TEST_F(WebValues, AStringEntrySentToAPageStaysASymbolInTheProgram)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendstring(d, gensym("s"), "text with blanks");
    auto out = CefDictionaryValue::Create();
    SetDictionaryFromZovDictionary(d, out);
    EXPECT_EQ(out->GetString("s"), "text with blanks");
    // The atom is read after the conversion, because reading the entry as text for the page must
    // not change the type it has in the program.
    t_atom after{};
    ASSERT_EQ(dictionary_getatom(d, gensym("s"), &after), 0);
    EXPECT_EQ(after.a_type, ATOM_SYMBOL);
    object_free(d);
}

TEST_F(WebValues, SlotsBecomeAtomsByType)
{
    auto list = CefListValue::Create();
    list->SetBool(0, true);
    list->SetInt(1, -5);
    list->SetDouble(2, 2.5);
    // The two escaped bytes are one accented letter in UTF-8; they must come through unchanged.
    // The blank after them also ends the hex escape.
    list->SetString(3, "caf\xc3\xa9 au lait");
    list->SetNull(4);
    list->SetBinary(5, {1, 2});
    list->SetDictionary(6, CefDictionaryValue::Create());
    list->SetList(7, CefListValue::Create());
    auto two = CefListValue::Create();
    two->SetInt(0, 10);
    two->SetInt(1, 20);
    list->SetList(8, two);

    long count = 0;
    t_atom *atoms = nullptr;
    SetAtomsFromList(list, &count, &atoms);
    ASSERT_EQ(count, 9);
    ASSERT_NE(atoms, nullptr);
    EXPECT_EQ(atoms[0].a_type, ATOM_LONG);
    // A bool has no atom type of its own here: true arrives as the integer 1.
    EXPECT_EQ(atoms[0].a_w.w_long, 1);
    EXPECT_EQ(atoms[1].a_w.w_long, -5) << "sign-extended";
    EXPECT_EQ(atoms[2].a_type, ATOM_FLOAT);
    EXPECT_EQ(atoms[3].a_w.w_sym, gensym("caf\xc3\xa9 au lait"));
    // Null, binary data and an empty list give an atom without type and with a zero value. An
    // empty dictionary (slot 6) differs: it still becomes a dictionary object.
    for (int empty : {4, 5, 7}) {
        EXPECT_EQ(atoms[empty].a_type, ATOM_NONE) << empty;
        EXPECT_EQ(atoms[empty].a_w.w_long, 0) << empty;
    }
    ASSERT_EQ(atoms[6].a_type, ATOM_OBJECT);
    EXPECT_EQ(object_classname(atoms[6].a_w.w_obj), gensym("dictionary"));
    EXPECT_EQ(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(atoms[6].a_w.w_obj)), 0);
    ASSERT_EQ(atoms[8].a_type, ATOM_OBJECT);
    auto *array = reinterpret_cast<t_atomarray *>(atoms[8].a_w.w_obj);
    ASSERT_EQ(object_classname(array), gensym("atomarray"));
    ASSERT_EQ(atomarray_getsize(array), 2);
    t_atom second{};
    atomarray_getindex(array, 1, &second);
    EXPECT_EQ(second.a_w.w_long, 20);
    // The caller owns the objects made for nested values. They are freed before the atom block,
    // since freeing the block releases only the atoms.
    object_free(atoms[6].a_w.w_obj);
    object_free(array);
    sysmem_freeptr(atoms);

    // The readers behind a call id, and at the end of the list.
    SetAtomsFromListOffset(list, 1, &count, &atoms);
    // Offset 1 skips the bool, so nine slots give eight atoms and the -5 comes first.
    ASSERT_EQ(count, 8);
    EXPECT_EQ(atoms[0].a_w.w_long, -5);
    for (long i = 0; i < count; ++i)
        if (atoms[i].a_type == ATOM_OBJECT)
            object_free(atoms[i].a_w.w_obj);
    sysmem_freeptr(atoms);
    // A pointer that is neither null nor usable shows that the converter itself writes null when
    // the offset leaves nothing to read.
    atoms = reinterpret_cast<t_atom *>(1);
    SetAtomsFromListOffset(list, 9, &count, &atoms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    SetAtomsFromList(CefListValue::Create(), &count, &atoms);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
}

TEST_F(WebValues, AnEngineDictionaryReplacesTheProgramDictionaryInItsOrder)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("old"), 1);
    auto in = CefDictionaryValue::Create();
    // The keys go in out of alphabetical order on purpose: a sorted result would be alpha, mid,
    // zeta.
    in->SetString("zeta", "z");
    in->SetNull("alpha");
    in->SetInt("mid", 3);
    SetZovDictionaryFromDictionary(in, d);
    long count = 0;
    t_symbol **keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(d, &count, &keys), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(keys[0], gensym("zeta"));
    EXPECT_EQ(keys[1], gensym("alpha"));
    EXPECT_EQ(keys[2], gensym("mid"));
    // The key array is a separate allocation and has its own release call; it must go back before
    // the test moves on.
    dictionary_freekeys(d, count, keys);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("old")));
    t_atom a{};
    dictionary_getatom(d, gensym("alpha"), &a);
    // A null value keeps its key and becomes an atom without type; the entry is not dropped.
    EXPECT_EQ(a.a_type, ATOM_NONE);

    t_atom one{};
    SetAtomFromCefDictionaryValue(in, "mid", &one);
    EXPECT_EQ(one.a_w.w_long, 3);
    // The atom still holds the 3 from the call above, so this shows that a missing key clears it.
    SetAtomFromCefDictionaryValue(in, "absent", &one);
    EXPECT_EQ(one.a_type, ATOM_NONE);
    object_free(d);
}

} // namespace

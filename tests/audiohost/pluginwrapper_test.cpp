/* "jpluginwrapper" over the fake formats: creation and its failures, the attributes, the
   parameter, program and preset messages, the preset files and texts, and a wrapper without
   a plug-in. Processing is in perform_test.cpp. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "audiohost/presetformats.h"
#include "audiohosttest.h"
#include "files/filestest.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/registration.h"

namespace zovtest {
namespace {

using Wrapper = t_jpluginwrapper;

class PluginWrapper : public AudioHostTest {
protected:
    // A null result passes through, as tests that expect a failed creation compare the value
    // returned here with nullptr.
    Wrapper *make(const char *format, const char *file, const char *identifier = "", t_atom_long id = 0)
    {
        return keep(newWrapper(format, file, pathId, &owner->ob, identifier, id));
    }
};

// Building a std::string from a null pointer is undefined, so null becomes a visible word that can
// be compared like other texts.
std::string textOf(const char *s) { return s ? s : "(none)"; }

TEST_F(PluginWrapper, EachCreationFailurePostsItsTextAndMakesNothing)
{
    const std::string missing = "missing.vst";
    // The rows follow the stages a creation can fail at: the format's name, the file lookup, the
    // types found in the file and the instantiation. A null name gives the same text as an empty
    // one, with nothing before the colon.
    const struct {
        const char *format;
        const char *file;
        short path; /* 1: the test's folder */
        std::string text;
    } cases[] = {
        {"VST9", "effect.vst", 1, "VST9: not a valid plug-in format"},
        {"", "effect.vst", 1, ": not a valid plug-in format"},
        {nullptr, "effect.vst", 1, ": not a valid plug-in format"},
        {"VST", "missing.vst", 1, "missing.vst: plugin file not found"},
        {"VST", "", 1, ": plugin file not found"},
        {"VST", nullptr, 1, ": plugin file not found"},
        {"VST", "effect.vst", -32000, "effect.vst: plugin file not found"},
        {"VST", "empty.vst", 1, "empty.vst: no format VST exists"},
        {"VST", "broken.vst", 1, "broken.vst (format VST): failed to instantiate, error: the fake refuses"},
    };
    for (const auto &c : cases) {
        // Reading the console texts also empties them, so the comparison below sees only what this
        // one creation posted.
        consoleTexts();
        Wrapper *x = newWrapper(c.format, c.file, c.path == 1 ? pathId : c.path, &owner->ob);
        EXPECT_EQ(x, nullptr) << c.text;
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{c.text});
    }
}

TEST_F(PluginWrapper, WithoutTheTestFormatsVstAndAudioUnitAreNotValidFormats)
{
    installFakeFormats(false);
    for (const char *format : {"VST", "AudioUnit"}) {
        EXPECT_EQ(make(format, "effect.vst"), nullptr);
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{std::string(format) + ": not a valid plug-in format"});
    }
    // The same file can be hosted once the fake formats are back, which shows that the refusals
    // above came from the missing formats and not from the file.
    installFakeFormats(true);
    EXPECT_NE(make("VST", "effect.vst"), nullptr);
}

TEST_F(PluginWrapper, AttributesAfterCreation)
{
    Wrapper *x = make("VST", "synth.vst");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(consoleTexts().empty());
    // No identifier was given, so the title falls back to the file's name; the last check of this
    // test gives one and gets it as the title.
    EXPECT_EQ(object_attr_getsym(x, gensym("title")), gensym("synth.vst"));
    t_symbol *space = nullptr, *name = nullptr;
    EXPECT_EQ(object_findregisteredbyptr(&space, &name, x), 0);
    EXPECT_EQ(space, gensym("nobox")) << "registered under a name of its own";
    EXPECT_NE(name, nullptr);
    // These are the numbers the fake synth reports, such as 2 parameters, 3 programs and a latency
    // of 7, read through the attribute getters and not from the wrapper's fields.
    const struct {
        const char *name;
        t_atom_long value;
    } values[] = {{"dirty", 0},         {"listwindow", 1},    {"acceptsmidi", 1},  {"producesmidi", 1},
                  {"parametercount", 2}, {"programcount", 3}, {"presetcount", 0},  {"haseditor", 0},
                  {"issynth", 1},        {"uniqueid", 0},     {"initialdelay", 7}, {"numinputs", 2},
                  {"savesuserpresets", 0}, {"numoutputs", 2}};
    for (const auto &v : values)
        EXPECT_EQ(object_attr_getlong(x, gensym(v.name)), v.value) << v.name;
    double rect[4] = {};
    // The return value is the number of doubles written, so a 4 here means the whole rectangle was
    // filled.
    EXPECT_EQ(object_attr_getdouble_array(x, gensym("windowrect"), 4, rect), 4);
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{0, 0, 500, 200}));
    EXPECT_EQ(make("VST", "effect.vst", "My Effect")->title, gensym("My Effect")) << "the identifier names it";
}

TEST_F(PluginWrapper, ReadOnlyAttributesRefuseValuesAndWindowRectNeedsFour)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    for (const char *name : {"producesmidi", "parametercount", "issynth", "uniqueid", "initialdelay", "numoutputs"})
        EXPECT_EQ(object_attr_usercanset(&x->ob, gensym(name)), 0) << name;
    // Unlike the names above, "dirty" takes a value, and the setter writes straight to the field.
    EXPECT_EQ(object_attr_setlong(x, gensym("dirty"), 1), 0);
    EXPECT_EQ(x->dirty, 1);
    // The array holds four atoms; only the count passed below differs, so the refusal of the first
    // call is due to the count 3 and not to the contents.
    t_atom three[4];
    for (t_atom &a : three)
        atom_setfloat(&a, 9);
    EXPECT_NE(object_attr_setvalueof(x, gensym("windowrect"), 3, three), 0);
    EXPECT_EQ(object_attr_setvalueof(x, gensym("windowrect"), 4, three), 0);
    // The accepted call passed 9 for each value, yet the third still reads 500, the plug-in's own
    // width.
    double rect[4] = {};
    object_attr_getdouble_array(x, gensym("windowrect"), 4, rect);
    EXPECT_EQ(rect[2], 500) << "set and ignored";
    /* The getters that ask the plug-in each time see a changed latency. */
    call(x, "setlatency", long(64));
    EXPECT_EQ(object_attr_getlong(x, gensym("initialdelay")), 64);
    EXPECT_EQ(x->initialdelay, 7) << "the field keeps the latency at creation";
}

TEST_F(PluginWrapper, AShellHostsTheTypeOfTheIdOrTheFirstAndKeepsAnIdTable)
{
    // An id of 0 and an id that no type has, here 77, both fall back to the first type, 11. A
    // matching id selects its own type.
    const struct {
        t_atom_long id;
        int hosted; /* the unique id of the hosted type */
    } cases[] = {{0, 11}, {22, 22}, {33, 33}, {77, 11}};
    for (const auto &c : cases) {
        Wrapper *x = make("VST", "shell.vst", "", c.id);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(lastFakeProcessor()->getPluginDescription().uniqueId, c.hosted) << c.id;
        t_hashtab *table = nullptr;
        // The table comes back both as the return value and through the out argument, and both are
        // the wrapper's own idtab and not a copy.
        EXPECT_EQ(call<t_hashtab *>(x, "getidtab", &table), x->idtab);
        ASSERT_NE(table, nullptr);
        // The shell has three types but only two different names, and the table is keyed by name,
        // so it has two entries.
        EXPECT_EQ(hashtab_getsize(table), 2);
        t_object *alpha = nullptr, *beta = nullptr;
        hashtab_lookup(table, gensym("Alpha"), &alpha);
        hashtab_lookup(table, gensym("Beta"), &beta);
        // The table stores the id itself in the pointer slot, so the looked-up value is cast back
        // to an integer and must not be dereferenced.
        EXPECT_EQ(intptr_t(alpha), 33) << "a later type of the same name replaces an earlier one";
        EXPECT_EQ(intptr_t(beta), 22);
    }
    // Starting from a pointer that is not null proves that the message stores null itself and does
    // not merely leave the argument alone.
    t_hashtab *table = reinterpret_cast<t_hashtab *>(1);
    EXPECT_EQ(call<t_hashtab *>(make("VST", "effect.vst"), "getidtab", &table), nullptr);
    EXPECT_EQ(table, nullptr) << "one type: no table";
}

TEST_F(PluginWrapper, PresetFileTypesByFormatName)
{
    const uint32_t fxp = code("AFxP"), fxb = code("AFxB"), aups = code("AUps");
    // The format name is compared with its case: "vst" and "audiounit" still create a wrapper but
    // have no preset file types, so their count is 0.
    const struct {
        const char *format;
        const char *file;
        short count;
        std::vector<uint32_t> types;
        std::vector<std::string> suffixes;
    } cases[] = {
        {"VST", "effect.vst", 2, {fxp, fxb}, {"fxp", "fxb"}},
        {"AudioUnit", "effect.vst", 1, {aups}, {"aupreset"}},
        {"vst", "effect.vst", 0, {}, {}},
        {"audiounit", "effect.vst", 0, {}, {}},
    };
    for (const auto &c : cases) {
        Wrapper *x = make(c.format, c.file);
        ASSERT_NE(x, nullptr) << c.format;
        uint32_t types[2] = {};
        t_symbol *suffixes[2] = {};
        // A count of -1 is no valid answer, so a message that never wrote its result would fail
        // the check.
        short count = -1;
        call(x, "presetfiletypes", types, suffixes, &count);
        EXPECT_EQ(count, c.count) << c.format;
        // The second bound keeps the loop inside the two-element arrays even when the count is
        // wrong, since the EXPECT above does not stop the test.
        for (short i = 0; i < count && i < 2; ++i) {
            EXPECT_EQ(types[i], c.types[size_t(i)]) << c.format;
            EXPECT_EQ(std::string(suffixes[i]->s_name), c.suffixes[size_t(i)]) << c.format;
        }
    }
    t_presetformatinfo *vst = zov::audiohost::presetFormatInfo(gensym("VST"));
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->hasbank, 1);
    EXPECT_EQ(vst->flag1, 0);
    t_presetformatinfo *au = zov::audiohost::presetFormatInfo(gensym("AudioUnit"));
    ASSERT_NE(au, nullptr);
    // A format without banks has an empty suffix and type 0 for them, which is why the AudioUnit
    // row above lists one file type and the VST row two.
    EXPECT_EQ(au->banksuffix, gensym(""));
    EXPECT_EQ(au->banktype, 0u);
    EXPECT_EQ(au->flag1, 1);
}

TEST_F(PluginWrapper, ParametersByIndexAndName)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    // 0.75 is exact in both float and double, so the value survives the plug-in's float and can be
    // compared with the owner's recorded pair without a tolerance.
    call(x, "setparameter", long(0), 0.75);
    double value = -1;
    call(x, "getparameter", long(0), &value);
    EXPECT_DOUBLE_EQ(value, 0.75);
    const char *text = nullptr;
    call(x, "getparametername", long(0), &text);
    EXPECT_EQ(textOf(text), "Gain");
    call(x, "getparameterlabel", long(0), &text);
    EXPECT_EQ(textOf(text), "dB");
    // Parameter 1 has not been set in this test, so this text shows the value it started with.
    call(x, "getparametertext", long(1), &text);
    EXPECT_EQ(textOf(text), "0.25");
    EXPECT_EQ(owner->parameters->size(), 1u) << "the change reached the engine's object";
    EXPECT_EQ(owner->parameters->at(0), (std::pair<int, float>{0, 0.75f}));
    // The lookup needs the exact name: other case, a trailing space or an empty name gives -1.
    const struct {
        const char *name;
        t_atom_long index;
    } names[] = {{"Gain", 0}, {"Mix", 1}, {"gain", -1}, {"MIX", -1}, {"Gain ", -1}, {"", -1}};
    // object_method returns its result as a pointer, so the index is cast back to an integer
    // before -1 can be compared.
    for (const auto &n : names)
        EXPECT_EQ(t_atom_long(object_method(x, gensym("getparameterindex"), gensym(n.name))), n.index) << n.name;
}

TEST_F(PluginWrapper, BadParameterIndicesAndValuesChangeNothing)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    // The large values catch an index narrowed to int before its range check. With a 64-bit long,
    // the low 32 bits of the smallest long are all zero, so a narrowed index would become 0 and
    // wrongly reach the first parameter and program. 3 is one past the last program, 2.
    for (long index : {-1L, 3L, long(1) << 31, std::numeric_limits<long>::min()}) {
        call(x, "setparameter", index, 0.5);
        // The out value starts at -1 so that the expected 0.0 must have been written by the
        // message; a bad index gives zero and does not leave the argument untouched.
        double value = -1;
        call(x, "getparameter", index, &value);
        EXPECT_EQ(value, 0.0) << index;
        const char *text = "kept";
        call(x, "getparametername", index, &text);
        EXPECT_EQ(text, nullptr) << index;
        call(x, "getprogramname", index, &text);
        EXPECT_EQ(text, nullptr) << index;
        call(x, "setprogram", index);
        EXPECT_EQ(lastFakeProcessor()->current, 0) << index;
    }
    // NaN passes simple range comparisons unnoticed, since each ordered comparison with it is
    // false. The parameter must stay at its starting 0.5.
    call(x, "setparameter", long(0), std::nan(""));
    double value = -1;
    call(x, "getparameter", long(0), &value);
    EXPECT_DOUBLE_EQ(value, 0.5) << "NaN is not a value";
    // The owner's list is empty after all the calls above, so neither a bad index nor the NaN was
    // announced as a change.
    EXPECT_TRUE(owner->parameters->empty());
}

TEST_F(PluginWrapper, ProgramsAreChosenReadAndRenamed)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    call(x, "setprogram", long(2));
    // The rename takes no index and applies to the current program, so setprogram has to come
    // first; program 0 keeps its name below.
    call(x, "setprogramname", gensym("Renamed"));
    const char *name = nullptr;
    call(x, "getprogramname", long(2), &name);
    EXPECT_EQ(textOf(name), "Renamed");
    call(x, "getprogramname", long(0), &name);
    EXPECT_EQ(textOf(name), "One");
    // This is the plug-in's own name, not the wrapper's title, which would be "effect.vst" here.
    call(x, "getpluginname", &name);
    EXPECT_EQ(textOf(name), "Effect");
}

TEST_F(PluginWrapper, UserPresetsAreNamedLoadedAndSavedByThePlugIn)
{
    Wrapper *x = make("AudioUnit", "presets.au");
    ASSERT_NE(x, nullptr);
    FakeProcessor *p = lastFakeProcessor();
    EXPECT_EQ(object_attr_getlong(x, gensym("savesuserpresets")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 2);
    // With two presets the valid indices are 0 and 1. Outside them the stored "kept" must be
    // replaced by null, which textOf shows as "(none)".
    const struct {
        long index;
        std::string name;
    } cases[] = {{-1, "(none)"}, {0, "Warm"}, {1, "Bright"}, {2, "(none)"}, {long(1) << 31, "(none)"}};
    for (const auto &c : cases) {
        const char *name = "kept";
        call(x, "getpresetname", c.index, &name);
        EXPECT_EQ(textOf(name), c.name) << c.index;
    }
    // The last argument is handed on to the plug-in along with the name, and savedFlag shows that
    // it arrived as true.
    call(x, "savepresetfile", "Mine", pathId, long(1));
    EXPECT_EQ(p->savedPreset, "Mine");
    EXPECT_TRUE(p->savedFlag);
    EXPECT_FALSE(std::filesystem::exists(at("Mine"))) << "the plug-in keeps its presets itself";
    call(x, "loadpresetfile", "Theirs", pathId, long(0));
    EXPECT_EQ(p->loadedPreset, "Theirs");
}

TEST_F(PluginWrapper, PresetFilesHoldTheBankOrTheProgramState)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    FakeProcessor *p = lastFakeProcessor();
    // The last argument chooses the state: 1 for the whole bank, 0 for the current program. The
    // files hold the plug-in's bytes alone, with no header around them, as the comparisons below
    // show.
    call(x, "savepresetfile", "bank.fxb", pathId, long(1));
    call(x, "savepresetfile", "one.fxp", pathId, long(0));
    EXPECT_EQ(readFile(at("bank.fxb")), "bank One Two Three");
    EXPECT_EQ(readFile(at("one.fxp")), "program One");
    call(x, "loadpresetfile", "bank.fxb", pathId, long(1));
    EXPECT_EQ(p->lastStateKind, "bank");
    EXPECT_EQ(p->lastState.toString(), "bank One Two Three");
    call(x, "loadpresetfile", "one.fxp", pathId, long(0));
    EXPECT_EQ(p->lastStateKind, "program");
    /* Foreign and truncated files reach the plug-in as they are; a missing or empty one does not. */
    writeFile(at("foreign.fxp"), std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    call(x, "loadpresetfile", "foreign.fxp", pathId, long(0));
    // The eight signature bytes and two zero bytes make 10. A load that treated the file as C text
    // would stop at the first zero and give 8.
    EXPECT_EQ(p->lastState.getSize(), 10u);
    // The processor keeps the kind of the last state it got, so it is cleared here; it stays empty
    // only if neither of the two files below is handed on.
    p->lastStateKind.clear();
    writeFile(at("empty.fxp"), "");
    for (const char *name : {"absent.fxp", "empty.fxp"}) {
        call(x, "loadpresetfile", name, pathId, long(0));
        EXPECT_EQ(p->lastStateKind, "") << name;
    }
    call(x, "savepresetfile", "nowhere.fxb", short(-32000), long(1));
    // The console has not been read since the wrapper was made, so this covers the absent and
    // empty files above as well as the save to a path that does not exist.
    EXPECT_TRUE(consoleTexts().empty()) << "skipped without a message";
}

TEST_F(PluginWrapper, AFormatWithoutAPresetRecordSavesNothing)
{
    // The lower-case name still hosts the plug-in, but it finds no preset record, so the save ends
    // without a file.
    Wrapper *x = make("vst", "effect.vst");
    ASSERT_NE(x, nullptr);
    call(x, "savepresetfile", "bank.fxb", pathId, long(1));
    EXPECT_FALSE(std::filesystem::exists(at("bank.fxb")));
}

TEST_F(PluginWrapper, PresetTextsRoundTripAndBadTextsReachNoPlugIn)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    FakeProcessor *p = lastFakeProcessor();
    for (long bank : {1L, 0L}) {
        uint64_t size = 0;
        char *text = nullptr;
        call(x, "getpresetblobbase64", bank, &size, &text);
        ASSERT_NE(text, nullptr);
        // The text is copied by its reported size before it is freed. The caller owns the buffer
        // and must release it with sysmem_freeptr.
        const std::string blob(text, size);
        sysmem_freeptr(text);
        juce::MemoryBlock expected;
        // The expected state is taken from the processor directly, so the wrapper's text is
        // compared with the toolkit's own encoding and not with itself.
        bank ? p->getStateInformation(expected) : p->getCurrentProgramStateInformation(expected);
        EXPECT_EQ(blob, expected.toBase64Encoding().toStdString());
        call(x, "setpresetblobbase64", bank, blob.c_str());
        EXPECT_EQ(p->lastState, expected) << bank;
        EXPECT_EQ(p->lastStateKind, bank ? "bank" : "program");
    }
    // A text is a decimal byte count, a dot and characters of six bits each. "4.AAAAAA" would do,
    // as 36 bits hold 4 bytes, so "-4", "+4" and "4x" fail on the count's form alone. "100.AAAA"
    // has 24 bits, room for 3 bytes and not 100. "3.AA AA" is long enough but contains a space,
    // which is outside the alphabet.
    const char *bad[] = {"", "no dot", ".", "-4.AAAAAA", "+4.AAAAAA", "4x.AAAAAA", "99999999999.AAAA",
                         "2147483647.AA", "100.AAAA", "3.@@@@", "3.AA AA"};
    for (const char *text : bad) {
        p->lastStateKind.clear();
        call(x, "setpresetblobbase64", long(1), text);
        EXPECT_EQ(p->lastStateKind, "") << text;
    }
    // The kind is still empty from the loop. The null text must be survived, and the "bank" seen
    // below can then come from the "0." text.
    call(x, "setpresetblobbase64", long(1), static_cast<const char *>(nullptr));
    call(x, "setpresetblobbase64", long(1), "0.");
    EXPECT_EQ(p->lastStateKind, "bank") << "an empty state is a state";
    EXPECT_EQ(p->lastState.getSize(), 0u);
}

/* A wrapper whose plug-in is gone (as while it is freed): every message gives its neutral value. */
TEST_F(PluginWrapper, WithoutAPlugInEveryMessageGivesItsNeutralValue)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("jpluginwrapper"));
    ASSERT_NE(c, nullptr);
    // object_alloc gives an instance without running the class's creation method, so no plug-in is
    // ever attached to it.
    auto *x = static_cast<Wrapper *>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    call(x, "setsamplerateandvectorsize", long(48000), long(64));
    float samples[4] = {1, 2, 3, 4};
    float *channels[1] = {samples};
    call(x, "perform", channels, long(1), long(4), static_cast<t_lockfreequeue *>(nullptr),
         static_cast<t_lockfreequeue *>(nullptr));
    // The buffer is processed in place; without a plug-in its samples stay as they were.
    EXPECT_EQ(samples[3], 4);
    double value = 9;
    call(x, "getparameter", long(0), &value);
    EXPECT_EQ(value, 0);
    const char *text = "kept";
    for (const char *message : {"getparametername", "getparametertext", "getparameterlabel", "getprogramname",
                                "getpresetname"}) {
        text = "kept";
        call(x, message, long(0), &text);
        EXPECT_EQ(text, nullptr) << message;
    }
    call(x, "getpluginname", &text);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(t_atom_long(object_method(x, gensym("getparameterindex"), gensym("Gain"))), -1);
    short count = 5;
    uint32_t types[2];
    t_symbol *suffixes[2];
    call(x, "presetfiletypes", types, suffixes, &count);
    EXPECT_EQ(count, 0);
    // Both out arguments start with junk, so the checks show that the message clears them; a
    // caller can then test the pointer and has nothing to free.
    uint64_t size = 5;
    char *blob = reinterpret_cast<char *>(1);
    call(x, "getpresetblobbase64", long(1), &size, &blob);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(blob, nullptr);
    // These messages have no result to look at. The test is that each one returns without reaching
    // for the plug-in.
    call(x, "setpresetblobbase64", long(1), "4.AAAAAA");
    call(x, "savepresetfile", "x.fxb", pathId, long(1));
    call(x, "loadpresetfile", "x.fxb", pathId, long(1));
    call(x, "setparameter", long(0), 1.0);
    call(x, "setprogram", long(1));
    call(x, "setprogramname", gensym("x"));
    call(x, "setlatency", long(3));
    EXPECT_EQ(object_attr_getlong(x, gensym("acceptsmidi")), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("initialdelay")), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("numinputs")), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 0);
    EXPECT_EQ(call<t_atom_long>(x, "canclose"), 1);
    EXPECT_FALSE(std::filesystem::exists(at("x.fxb")));
    // This wrapper was not passed to keep, so it is freed here, which also runs the class's free
    // code on an object without a plug-in.
    object_free(x);
}

/* The program without a display: editor windows are off. */
TEST_F(PluginWrapper, WithoutADisplayTheEditorMessagesMakeNothing)
{
    Wrapper *x = make("VST", "editor.vst");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(call<t_atom_long>(x, "openeditor", long(1), long(0), long(0)), 0);
    EXPECT_EQ(call<void *>(x, "geteditor"), nullptr);
    // The junk start value shows that the message stores null through its argument as well as
    // returning null.
    void *component = reinterpret_cast<void *>(1);
    EXPECT_EQ(call<void *>(x, "getcomponent", &component), nullptr);
    EXPECT_EQ(component, nullptr);
    // No window was opened, so the closing, command and power messages here must cope with an
    // editor that does not exist.
    call(x, "closeeditor");
    object_method_typed(x, gensym("close"), 0, nullptr, nullptr);
    call(x, "notifyclose");
    EXPECT_EQ(call<t_atom_long>(x, "updatecommand", gensym("cut")), 0);
    call(x, "setpower", long(1));
    EXPECT_EQ(call<t_atom_long>(x, "canclose"), 1);
}

TEST_F(PluginWrapper, ChangeNotificationsReachTheOwner)
{
    Wrapper *x = make("VST", "effect.vst");
    ASSERT_NE(x, nullptr);
    lastFakeProcessor()->announceChange();
    EXPECT_EQ(owner->processorChanges, 1);
    Wrapper *orphan = keep(newWrapper("VST", "effect.vst", pathId, nullptr));
    ASSERT_NE(orphan, nullptr);
    // The last fake processor is now the orphan's, as that wrapper was created after the first
    // one. With a null owner the change goes nowhere, so the first owner's count stays at 1.
    lastFakeProcessor()->announceChange();
    call(orphan, "setparameter", long(1), 0.5);
    EXPECT_EQ(owner->processorChanges, 1);
}

} // namespace
} // namespace zovtest

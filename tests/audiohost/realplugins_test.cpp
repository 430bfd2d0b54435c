/* The system's own plug-ins, where installed: mda DX10 (LV2) and ZamComp (VST3), their editor
   windows, and damaged plug-ins that must fail with a text, never a crash. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <signal.h>
#include <sys/resource.h>

#include "audiohosttest.h"
#include "editorwindowtest.h"
#include "kernel/memory.h"
#include "object/attributeapi.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;
using Wrapper = t_jpluginwrapper;

// An LV2 bundle can hold many plug-ins, so the file name alone does not choose one; this URI goes
// along as the identifier.
constexpr const char *dx10 = "http://drobilla.net/plugins/mda/DX10";

// Tests here run against whatever the machine has installed, so each one looks for its bundle
// first and skips or passes over it when it is absent.
class RealPlugins : public AudioHostTest {
protected:
    // Loads from the system's plug-in path rather than from the test's temporary folder. A failed
    // load comes back as null, so callers assert on the result before they use it.
    Wrapper *make(const char *format, const char *file, const char *identifier = "")
    {
        return keep(newWrapper(format, file, systemPluginsPath(), &owner->ob, identifier));
    }
    static bool installed(const char *bundle) { return fs::exists(systemPluginsFolder() + "/" + bundle); }
    // Reads one preset state as base64 text. The wrapper hands out a buffer that the caller must
    // release, so the text is copied by its reported size first and freed afterwards; a null text
    // becomes an empty string.
    std::string blob(Wrapper *x, long bank)
    {
        uint64_t size = 0;
        char *text = nullptr;
        call(x, "getpresetblobbase64", bank, &size, &text);
        std::string out = text ? std::string(text, size) : std::string();
        sysmem_freeptr(text);
        return out;
    }
};

// Largest absolute sample of a vector: {-0.5, 0.25} gives 0.5, and an empty vector gives 0. A NaN
// sample never raises the result, because the comparison inside std::max is false for it.
float peak(const std::vector<float> &v)
{
    float m = 0;
    for (float f : v)
        m = std::max(m, std::abs(f));
    return m;
}

// The counts and the title are facts about the installed plug-in, so another release of it may
// need other numbers. The second half checks that a MIDI event put in the queue turns into sound.
TEST_F(RealPlugins, Dx10IsAnInstrumentThatPlaysANote)
{
    if (!installed("mda.lv2"))
        GTEST_SKIP() << "mda-lv2 is not installed";
    Wrapper *x = make("LV2", "mda.lv2", dx10);
    ASSERT_NE(x, nullptr) << ::testing::PrintToString(consoleTexts());
    EXPECT_EQ(x->acceptsmidi, 1);
    EXPECT_EQ(x->parametercount, 16);
    EXPECT_EQ(x->programcount, 32);
    EXPECT_EQ(x->haseditor, 0);
    EXPECT_EQ(x->title, gensym(dx10));
    // The vector size announced here must match the 256 samples that every perform call below
    // passes and the length of the buffers.
    call(x, "setsamplerateandvectorsize", long(48000), long(256));
    // The push below gets no length, so the queue has to be made for items as long as noteOn,
    // which is four bytes.
    t_lockfreequeue *in = lockfreequeue_new(16, 4);
    // A MIDI note-on for the first channel, key 60, velocity 110. The message itself has three
    // bytes; the fourth only fills up the queue item.
    const uint8_t noteOn[4] = {0x90, 60, 110, 0};
    lockfreequeue_push(in, noteOn);
    std::vector<float> left(256), right(256);
    float *channels[2] = {left.data(), right.data()};
    float loudest = 0;
    // Eight vectors of 256 samples are 2048 samples, about 43 ms at 48 kHz. The loudest of them
    // counts, so a note that starts softly or a vector late still passes.
    for (int vector = 0; vector < 8; ++vector) {
        call(x, "perform", channels, long(2), long(256), in, static_cast<t_lockfreequeue *>(nullptr));
        loudest = std::max(loudest, peak(left));
    }
    EXPECT_GT(loudest, 0.0f) << "the note sounds";
    // The queue goes in two steps: first what it holds, then its own block. Swapping them would
    // make lockfreequeue_free read memory already released.
    lockfreequeue_free(in);
    sysmem_freeptr(in);
}

// Saves a state, gives the same text back and saves again: equal texts mean that nothing was lost
// or reordered on the way through the plug-in.
TEST_F(RealPlugins, PresetTextsRoundTripOnBothFormats)
{
    const struct {
        const char *bundle, *format, *identifier;
    } plugins[] = {{"mda.lv2", "LV2", dx10}, {"ZamComp.vst3", "VST3", ""}};
    for (const auto &p : plugins) {
        // A missing bundle is passed over instead of skipping the test, so the other format is
        // still checked.
        if (!installed(p.bundle))
            continue;
        Wrapper *x = make(p.format, p.bundle, p.identifier);
        ASSERT_NE(x, nullptr) << p.bundle;
        const std::string saved = blob(x, 1);
        // "0." is the two-character text of an empty state, as ZamCompDescribesItself shows, so a
        // real state has to be longer than that.
        ASSERT_GT(saved.size(), 2u) << p.bundle;
        call(x, "setpresetblobbase64", long(1), saved.c_str());
        EXPECT_EQ(blob(x, 1), saved) << p.bundle;
        uint32_t types[2];
        t_symbol *suffixes[2];
        // Starts at -1 so that the expected 0 must have been written by the call.
        short count = -1;
        call(x, "presetfiletypes", types, suffixes, &count);
        EXPECT_EQ(count, 0) << "no preset record for " << p.format;
    }
}

// The VST3 counterpart of the instrument test: an effect with its own editor, which needs audio at
// its input instead of a note.
TEST_F(RealPlugins, ZamCompDescribesItself)
{
    if (!installed("ZamComp.vst3"))
        GTEST_SKIP() << "zam-plugins is not installed";
    Wrapper *x = make("VST3", "ZamComp.vst3");
    ASSERT_NE(x, nullptr) << ::testing::PrintToString(consoleTexts());
    EXPECT_EQ(x->parametercount, 13);
    EXPECT_EQ(x->programcount, 3);
    EXPECT_EQ(x->haseditor, 1);
    EXPECT_EQ(x->issynth, 0);
    EXPECT_EQ(blob(x, 0), "0.") << "an empty program state";
    // Starts as null and is turned into an empty text for the comparison, so a call that leaves it
    // alone fails the check instead of building a string from null.
    const char *name = nullptr;
    call(x, "getpluginname", &name);
    EXPECT_EQ(std::string(name ? name : ""), "ZamComp");
    call(x, "setsamplerateandvectorsize", long(48000), long(256));
    // The same buffers serve as input and output. They start at a constant 0.25 because an effect,
    // unlike the instrument above, has nothing to work on in silence; both MIDI queues are null.
    std::vector<float> left(256, 0.25f), right(256, 0.25f);
    float *channels[2] = {left.data(), right.data()};
    call(x, "perform", channels, long(2), long(256), static_cast<t_lockfreequeue *>(nullptr),
         static_cast<t_lockfreequeue *>(nullptr));
    EXPECT_GT(peak(left), 0.0f);
}

// Each load must return null and leave exactly one console text that starts with the file's name,
// so a user can tell which plug-in failed.
TEST_F(RealPlugins, DamagedPlugInsFailWithATextAndNoCrash)
{
    /* A bundle whose library is not a library, one holding the first bytes of a real one, an
       empty bundle, and an LV2 identifier nobody installed. */
    const std::string garbage = folder + "/Garbage.vst3/Contents/x86_64-linux";
    // Contents/x86_64-linux/Name.so is where a VST3 bundle keeps its library on 64-bit Linux, so
    // the bad bytes lie where a host looks for the code.
    fs::create_directories(garbage);
    writeFile(garbage + "/Garbage.so", std::string(4096, '\x7f'));
    const std::string cut = folder + "/Cut.vst3/Contents/x86_64-linux";
    fs::create_directories(cut);
    // Without the installed original the bundle keeps its folders but gets no library. It must
    // fail to load either way, so the case below holds on any machine.
    if (fs::exists("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so")) {
        std::ifstream whole("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so", std::ios::binary);
        // The first 8192 bytes keep the ELF header at the start of the library but drop most of
        // what that header refers to, so the file looks right until it is loaded.
        std::string head(8192, '\0');
        whole.read(head.data(), std::streamsize(head.size()));
        writeFile(cut + "/Cut.so", head);
    }
    fs::create_directories(folder + "/Hollow.vst3");
    fs::create_directories(folder + "/none.lv2");
    const struct {
        const char *format, *file, *identifier;
    } cases[] = {{"VST3", "Garbage.vst3", ""},
                 {"VST3", "Cut.vst3", ""},
                 {"VST3", "Hollow.vst3", ""},
                 {"LV2", "none.lv2", "urn:zov:test:nobody"},
                 {"LV2", "none.lv2", ""}};
    for (const auto &c : cases) {
        // Drains what earlier steps wrote, so the count below covers this load alone.
        consoleTexts();
        EXPECT_EQ(newWrapper(c.format, c.file, pathId, &owner->ob, c.identifier), nullptr) << c.file;
        const auto texts = consoleTexts();
        // Asserted rather than expected, because texts[0] is read next and does not exist when
        // nothing was written.
        ASSERT_EQ(texts.size(), 1u) << c.file;
        // rfind with position 0 can match only at the start, which makes it a prefix test:
        // "Hollow.vst3: ..." and "Hollow.vst3 (format ..." pass, a text naming the file further on
        // does not.
        EXPECT_EQ(texts[0].rfind(std::string(c.file) + ":", 0) == 0 ||
                      texts[0].rfind(std::string(c.file) + " (format", 0) == 0,
                  true)
            << texts[0];
    }
}

/* ZamComp's user presets under a home of the test's own, where the VST3 SDK keeps them. */
class ZamCompPresets : public RealPlugins {
protected:
    // HOME is redirected after the check for the plug-in, so a skipped test leaves the environment
    // alone. Plug-ins have to be created after this point to use the test's home.
    void SetUp() override
    {
        RealPlugins::SetUp();
        if (!installed("ZamComp.vst3"))
            GTEST_SKIP() << "zam-plugins is not installed";
        // Copied into a string, since the pointer from getenv may no longer hold the old value
        // once setenv has run.
        if (const char *home = getenv("HOME"))
            oldHome_ = home;
        home_ = folder + "/home";
        fs::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override
    {
        // TearDown runs after a skip in SetUp too. oldHome_ is then still empty and HOME was not
        // touched, so there is nothing to put back.
        if (!oldHome_.empty())
            setenv("HOME", oldHome_.c_str(), 1);
        RealPlugins::TearDown();
    }

    std::string presets() const { return home_ + "/.vst3/presets/Damien Zammit/ZamComp"; }
    // Prepares the instance for vectors of 256 samples, the size setParameter passes to perform.
    // Null is handed on for the test to assert on.
    Wrapper *zamComp()
    {
        Wrapper *x = make("VST3", "ZamComp.vst3");
        if (x)
            call(x, "setsamplerateandvectorsize", long(48000), long(256));
        return x;
    }
    // An index without a preset leaves the pointer null, which reads as "(none)" here, so tests
    // can compare that case like any other name.
    static std::string presetName(Wrapper *x, long index)
    {
        const char *name = nullptr;
        call(x, "getpresetname", index, &name);
        return name ? name : "(none)";
    }
    // Sorted, so the comparisons do not depend on the order in which the wrapper lists its
    // presets.
    static std::vector<std::string> presetNames(Wrapper *x)
    {
        std::vector<std::string> names;
        for (long i = 0; i < object_attr_getlong(x, gensym("presetcount")); ++i)
            names.push_back(presetName(x, i));
        std::sort(names.begin(), names.end());
        return names;
    }
    /* A parameter set as the engine sets it: the plug-in's processing takes it up in the next
       vector, and only then does it show in the plug-in's state. */
    static void setParameter(Wrapper *x, long index, double value)
    {
        call(x, "setparameter", index, value);
        std::vector<float> left(256), right(256);
        float *channels[2] = {left.data(), right.data()};
        call(x, "perform", channels, long(2), long(256), static_cast<t_lockfreequeue *>(nullptr),
             static_cast<t_lockfreequeue *>(nullptr));
    }
    // Normalised VST3 values run from 0 to 1, so a result of -1 means that the call wrote nothing.
    static double parameter(Wrapper *x, long index)
    {
        double value = -1;
        call(x, "getparameter", index, &value);
        return value;
    }
    /* Every entry below the home's VST3 folder, relative to it. */
    std::set<std::string> entries() const
    {
        // Folders are listed as well as files, so a leftover temporary file or a stray folder
        // shows up in a comparison. The set makes directory order irrelevant, and the existence
        // check is needed because the iterator throws on a missing folder.
        std::set<std::string> found;
        if (fs::exists(home_ + "/.vst3"))
            for (const auto &entry : fs::recursive_directory_iterator(home_ + "/.vst3"))
                found.insert(fs::relative(entry.path(), home_ + "/.vst3").string());
        return found;
    }

    std::string home_;
    std::string oldHome_;
};

// Walks through a preset's life in order: none, two saved, loaded, one replaced, then found by a
// second instance. Each stage builds on the files of the one before.
TEST_F(ZamCompPresets, SavedCountedAndLoadedWithTheirState)
{
    constexpr long attack = 3;
    Wrapper *x = zamComp();
    ASSERT_NE(x, nullptr) << ::testing::PrintToString(consoleTexts());
    EXPECT_EQ(object_attr_getlong(x, gensym("savesuserpresets")), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 0) << "no presets folder yet";
    EXPECT_EQ(presetName(x, 0), "(none)");

    // The value changes before each save, so the two files hold different states and a load of the
    // wrong one is noticed.
    setParameter(x, attack, 0.25);
    call(x, "savepresetfile", "Gentle", pathId, long(1));
    setParameter(x, attack, 0.75);
    call(x, "savepresetfile", "Hard", pathId, long(1));
    EXPECT_EQ(presetNames(x), (std::vector<std::string>{"Gentle", "Hard"}));
    // A .vstpreset file opens with the four characters "VST3" as its header mark.
    EXPECT_EQ(readFile(presets() + "/Gentle.vstpreset").substr(0, 4), "VST3");

    // Order matters, as each row starts from the state the last one left. "Nobody" has no file, so
    // the 0.75 from "Hard" must stay; loading "Gentle" after it shows that the failed load did no
    // lasting harm.
    const struct {
        const char *load;
        double value;
    } loads[] = {{"Gentle", 0.25}, {"Hard", 0.75}, {"Nobody", 0.75}, {"Gentle", 0.25}};
    for (const auto &l : loads) {
        call(x, "loadpresetfile", l.load, pathId, long(1));
        EXPECT_NEAR(parameter(x, attack), l.value, 1e-4) << "after loading " << l.load;
    }

    /* Saving again under a name replaces its file and adds no entry. */
    setParameter(x, attack, 0.5);
    call(x, "savepresetfile", "Gentle", pathId, long(1));
    EXPECT_EQ(presetNames(x), (std::vector<std::string>{"Gentle", "Hard"}));
    // "Hard" goes first to move the parameter to 0.75. Without it the 0.5 set before the save
    // would still be there and loading "Gentle" would prove nothing.
    call(x, "loadpresetfile", "Hard", pathId, long(1));
    call(x, "loadpresetfile", "Gentle", pathId, long(1));
    EXPECT_NEAR(parameter(x, attack), 0.5, 1e-4);

    /* A new instance finds the files, those in subfolders too; folders and other files are
       not presets. */
    fs::create_directories(presets() + "/Factory");
    // A copy of "Hard", so loading "Soft" further down must give 0.75.
    fs::copy_file(presets() + "/Hard.vstpreset", presets() + "/Factory/Soft.vstpreset");
    fs::create_directories(presets() + "/Folder.vstpreset");
    writeFile(presets() + "/notes.txt", "not a preset");
    Wrapper *again = zamComp();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(presetNames(again), (std::vector<std::string>{"Gentle", "Hard", "Soft"}));
    call(again, "loadpresetfile", "Soft", pathId, long(1));
    EXPECT_NEAR(parameter(again, attack), 0.75, 1e-4);
    EXPECT_EQ(presetNames(x), (std::vector<std::string>{"Gentle", "Hard"})) << "the first keeps its list";
}

// Two kinds of failure: names that must not be used as they stand, and writes that the file system
// stops. Both must leave the folder and the preset list as they were.
TEST_F(ZamCompPresets, RefusedNamesAndFailedWritesLeaveNoFile)
{
    /* A folder where a save would put its file: the rename over it fails. */
    fs::create_directories(presets() + "/Blocked.vstpreset");
    Wrapper *x = zamComp();
    ASSERT_NE(x, nullptr);
    call(x, "savepresetfile", "Kept", pathId, long(1));
    // Taken after the good save, so it holds the "Blocked" folder and "Kept" and serves as the
    // reference for every failed save below.
    const std::set<std::string> before = entries();
    ASSERT_EQ(object_attr_getlong(x, gensym("presetcount")), 1);
    // 300 characters exceed the 255 bytes that common Linux file systems allow for a name. The
    // absolute path lies outside the .vst3 folder that entries() lists, which is why it gets a
    // check of its own after the loop.
    const std::string tooLong(300, 'n'), absolute = home_ + "/Elsewhere";
    for (const char *name : {"", ".", "..", "../Outside", "a/b", absolute.c_str(), "Blocked", tooLong.c_str()}) {
        call(x, "savepresetfile", name, pathId, long(1));
        EXPECT_EQ(entries(), before) << "saving \"" << name << "\"";
        EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 1) << name;
    }
    EXPECT_FALSE(fs::exists(absolute + ".vstpreset"));
    EXPECT_EQ(presetNames(x), (std::vector<std::string>{"Kept"}));

    /* Writes cut short by a file size limit: the old preset stays whole, a new one is not made. */
    const std::string kept = readFile(presets() + "/Kept.vstpreset");
    ASSERT_GT(kept.size(), 64u);
    // Makes the current state differ from the one in "Kept", so a file that was replaced after all
    // would not compare equal.
    setParameter(x, 3, 0.9);
    struct rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit cut = was;
    // Only the soft limit drops, so the process may raise it again without privileges. 64 bytes is
    // less than the size asserted above, so writing the whole preset must fail part way.
    cut.rlim_cur = 64;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead, so this has to happen before the limit is lowered.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cut), 0);
    call(x, "savepresetfile", "Kept", pathId, long(1));
    call(x, "savepresetfile", "Fresh", pathId, long(1));
    // The limit covers every file the process writes, so it is lifted before anything else is done
    // or reported, and before the signal's old handling returns.
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFile(presets() + "/Kept.vstpreset"), kept);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(presetNames(x), (std::vector<std::string>{"Kept"}));
}

// The counterpart for LV2: the wrapper says that it saves no user presets, and a save request must
// not add one to its list.
TEST_F(RealPlugins, Lv2PlugInsKeepNoUserPresets)
{
    if (!installed("mda.lv2"))
        GTEST_SKIP() << "mda-lv2 is not installed";
    Wrapper *x = make("LV2", "mda.lv2", dx10);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_attr_getlong(x, gensym("savesuserpresets")), 0);
    call(x, "savepresetfile", "Mine", pathId, long(1));
    EXPECT_EQ(object_attr_getlong(x, gensym("presetcount")), 0);
}

class RealPluginEditors : public EditorWindowTest {};

/* ZamComp brings its own editor; DX10 has none and gets the generic one. */
TEST_F(RealPluginEditors, OpenAndCloseInAWindow)
{
    const struct {
        const char *bundle, *format, *identifier;
        // Whether JUCE's generic editor is expected, that is, whether the plug-in brings no editor
        // of its own.
        bool generic;
    } cases[] = {{"ZamComp.vst3", "VST3", "", false}, {"mda.lv2", "LV2", dx10, true}};
    int opened = 0;
    for (const auto &c : cases) {
        if (!fs::exists(systemPluginsFolder() + "/" + c.bundle))
            continue;
#ifdef __SANITIZE_ADDRESS__
        // ZamComp's editor leaks two small blocks of its own, reported once its library is
        // unloaded, where no suppression can name it.
        if (!c.generic)
            continue;
#endif
        // Counted after both ways of passing a case over, so a run that opened no editor reports a
        // skip instead of a pass.
        ++opened;
        t_jpluginwrapper *x = keep(newWrapper(c.format, c.bundle, systemPluginsPath(), &owner->ob, c.identifier));
        ASSERT_NE(x, nullptr) << c.bundle;
        call<t_atom_long>(x, "openeditor", long(1), long(0), long(0));
        void *where = nullptr;
        // The component belongs to the wrapper and may be used until closeeditor; after that the
        // same call must answer null.
        auto *editor = static_cast<juce::Component *>(call<void *>(x, "getcomponent", &where));
        ASSERT_NE(editor, nullptr) << c.bundle;
        EXPECT_EQ(dynamic_cast<juce::GenericAudioProcessorEditor *>(editor) != nullptr, c.generic) << c.bundle;
        EXPECT_TRUE(editor->isShowing()) << c.bundle;
        pump(200); /* the editor's first events arrive while it is open */
        call(x, "closeeditor");
        EXPECT_EQ(call<void *>(x, "getcomponent", &where), nullptr) << c.bundle;
    }
    if (opened == 0)
        GTEST_SKIP() << "neither zam-plugins nor mda-lv2 is installed";
}

} // namespace
} // namespace zovtest

/* The system's own plug-ins, where installed: mda DX10 (LV2) and ZamComp (VST3), their editor
   windows, and damaged plug-ins that must fail with a text, never a crash. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audiohosttest.h"
#include "editorwindowtest.h"
#include "kernel/memory.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;
using Wrapper = t_jpluginwrapper;

constexpr const char *dx10 = "http://drobilla.net/plugins/mda/DX10";

class RealPlugins : public AudioHostTest {
protected:
    Wrapper *make(const char *format, const char *file, const char *identifier = "")
    {
        return keep(newWrapper(format, file, systemPluginsPath(), &owner->ob, identifier));
    }
    static bool installed(const char *bundle) { return fs::exists(systemPluginsFolder() + "/" + bundle); }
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

float peak(const std::vector<float> &v)
{
    float m = 0;
    for (float f : v)
        m = std::max(m, std::abs(f));
    return m;
}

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
    call(x, "setsamplerateandvectorsize", long(48000), long(256));
    t_lockfreequeue *in = lockfreequeue_new(16, 4);
    const uint8_t noteOn[4] = {0x90, 60, 110, 0};
    lockfreequeue_push(in, noteOn);
    std::vector<float> left(256), right(256);
    float *channels[2] = {left.data(), right.data()};
    float loudest = 0;
    for (int vector = 0; vector < 8; ++vector) {
        call(x, "perform", channels, long(2), long(256), in, static_cast<t_lockfreequeue *>(nullptr));
        loudest = std::max(loudest, peak(left));
    }
    EXPECT_GT(loudest, 0.0f) << "the note sounds";
    lockfreequeue_free(in);
    sysmem_freeptr(in);
}

TEST_F(RealPlugins, PresetTextsRoundTripOnBothFormats)
{
    const struct {
        const char *bundle, *format, *identifier;
    } plugins[] = {{"mda.lv2", "LV2", dx10}, {"ZamComp.vst3", "VST3", ""}};
    for (const auto &p : plugins) {
        if (!installed(p.bundle))
            continue;
        Wrapper *x = make(p.format, p.bundle, p.identifier);
        ASSERT_NE(x, nullptr) << p.bundle;
        const std::string saved = blob(x, 1);
        ASSERT_GT(saved.size(), 2u) << p.bundle;
        call(x, "setpresetblobbase64", long(1), saved.c_str());
        EXPECT_EQ(blob(x, 1), saved) << p.bundle;
        uint32_t types[2];
        t_symbol *suffixes[2];
        short count = -1;
        call(x, "presetfiletypes", types, suffixes, &count);
        EXPECT_EQ(count, 0) << "no preset record for " << p.format;
    }
}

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
    const char *name = nullptr;
    call(x, "getpluginname", &name);
    EXPECT_EQ(std::string(name ? name : ""), "ZamComp");
    call(x, "setsamplerateandvectorsize", long(48000), long(256));
    std::vector<float> left(256, 0.25f), right(256, 0.25f);
    float *channels[2] = {left.data(), right.data()};
    call(x, "perform", channels, long(2), long(256), static_cast<t_lockfreequeue *>(nullptr),
         static_cast<t_lockfreequeue *>(nullptr));
    EXPECT_GT(peak(left), 0.0f);
}

TEST_F(RealPlugins, DamagedPlugInsFailWithATextAndNoCrash)
{
    /* A bundle whose library is not a library, one holding the first bytes of a real one, an
       empty bundle, and an LV2 identifier nobody installed. */
    const std::string garbage = folder + "/Garbage.vst3/Contents/x86_64-linux";
    fs::create_directories(garbage);
    writeFile(garbage + "/Garbage.so", std::string(4096, '\x7f'));
    const std::string cut = folder + "/Cut.vst3/Contents/x86_64-linux";
    fs::create_directories(cut);
    if (fs::exists("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so")) {
        std::ifstream whole("/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so", std::ios::binary);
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
        consoleTexts();
        EXPECT_EQ(newWrapper(c.format, c.file, pathId, &owner->ob, c.identifier), nullptr) << c.file;
        const auto texts = consoleTexts();
        ASSERT_EQ(texts.size(), 1u) << c.file;
        EXPECT_EQ(texts[0].rfind(std::string(c.file) + ":", 0) == 0 ||
                      texts[0].rfind(std::string(c.file) + " (format", 0) == 0,
                  true)
            << texts[0];
    }
}

class RealPluginEditors : public EditorWindowTest {};

/* ZamComp brings its own editor; DX10 has none and gets the generic one. */
TEST_F(RealPluginEditors, OpenAndCloseInAWindow)
{
    const struct {
        const char *bundle, *format, *identifier;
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
        ++opened;
        t_jpluginwrapper *x = keep(newWrapper(c.format, c.bundle, systemPluginsPath(), &owner->ob, c.identifier));
        ASSERT_NE(x, nullptr) << c.bundle;
        call<t_atom_long>(x, "openeditor", long(1), long(0), long(0));
        void *where = nullptr;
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

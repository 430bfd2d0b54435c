/*
 * Builds one process-wide test world, and inside it a plug-in folder and an owner object for each
 * test. The environment registered at load time starts the world before the first test: paths,
 * devices and links come first, then the message manager and the class registration, and last the
 * owner class and the fake formats. Owners and wrappers are made by class name, so both need that
 * start to have run. The owner class pointer doubles as the mark that it has.
 */
#include "audiohosttest.h"

#include <atomic>
#include <filesystem>

#include "audiohost/pluginformats.h"
#include "files/filestest.h"
#include "object/classes.h"
#include "patcher/patcherseams.h"
#include "patcher/patchertest.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;

t_class *g_ownerClass = nullptr;

// The vector comes from newTestOwner, not from ownerNew, so an owner made by name alone has
// nothing to append to.
void ownerParameterChanged(TestOwner *x, int32_t index, float value) { x->parameters->emplace_back(index, value); }
void ownerProcessorChanged(TestOwner *x) { ++x->processorChanges; }
// The answer goes out through the argument; null tells the caller that there is no record.
void ownerTimeUpdate(TestOwner *x, char **where) { *where = x->noRecord ? nullptr : x->record; }
void *ownerNew() { return object_alloc(g_ownerClass); }
void ownerFree(TestOwner *x) { delete x->parameters; }

void registerOwnerClass()
{
    using zov::asMethod;
    t_class *c = class_new("zovtestengineowner", asMethod(&ownerNew), asMethod(&ownerFree), sizeof(TestOwner),
                           nullptr, 0);
    // The handlers take raw machine arguments, a float among them, so they are registered as not
    // callable with atoms.
    class_addmethod(c, asMethod(&ownerParameterChanged), "parameterchanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&ownerProcessorChanged), "processorchanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&ownerTimeUpdate), "timeupdate", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_ownerClass = c;
}

FakeFormat &fakeVst()
{
    // installFakeFormats hands out this object's address, so it has to stay in one place while the
    // formats are taken away and put back.
    static FakeFormat f("VST");
    return f;
}
FakeFormat &fakeAudioUnit()
{
    static FakeFormat f("AudioUnit");
    return f;
}

/* Links to the system's bundles, so that they lie inside the test world's boot volume. */
void linkSystemPlugins()
{
    fs::create_directories(systemPluginsFolder());
    // A bundle that is not installed gets no link. /usr/lib/lv2/mda.lv2 appears in the folder as
    // mda.lv2.
    for (const char *bundle : {"/usr/lib/lv2/mda.lv2", "/usr/lib/vst3/ZamComp.vst3"})
        if (fs::exists(bundle))
            fs::create_symlink(bundle, systemPluginsFolder() + "/" + fs::path(bundle).filename().string());
}

/* A null ALSA device the toolkit lists (it shows hinted devices only, by their description),
   and JACK never started by a scan. Before the first ALSA call of the process. */
void prepareDevices()
{
    writeFile(real("/Users/someone/.asoundrc"),
              "pcm.zovnull {\n type null\n hint {\n  show on\n  description \"zovnull\"\n }\n}\n");
    setenv("JACK_NO_START_SERVER", "1", 1);
}

class AudioHostEnvironment : public ::testing::Environment {
public:
    void SetUp() override { startAudioHostWorld(); }
    void TearDown() override
    {
        // The editor windows start the toolkit's timer thread: it stops here, with the message
        // manager, as an application's shut-down stops them, before the statics it uses go.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
        fs::remove_all(worldRoot());
    }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it. The initialiser runs
// before main and so before RUN_ALL_TESTS.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new AudioHostEnvironment);

} // namespace

void startAudioHostWorld()
{
    // A second call returns here; class and link creation below are meant to happen once per
    // process.
    if (g_ownerClass)
        return;
    prepareTestWorld();
    prepareDevices();
    linkSystemPlugins();
    juce::MessageManager::getInstance();
    // The seams are read, changed in one place and written back, which keeps the others. This must
    // come before startPatcherLayers, whose class set-up registers the wrappers through this seam.
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.audioHostClasses = &zov::audiohost::registerClasses;
    zov::patcher::setPatcherSeams(seams);
    startPatcherLayers();
    registerOwnerClass();
    installFakeFormats(true);
}

TestOwner *newTestOwner()
{
    auto *x = static_cast<TestOwner *>(object_new(gensym("nobox"), gensym("zovtestengineowner")));
    x->parameters = new std::vector<std::pair<int, float>>;
    return x;
}

t_jpluginwrapper *newWrapper(const char *format, const char *file, short path, t_object *owner,
                             const char *identifier, t_atom_long uniqueId)
{
    // The path and the id are widened to pointer size, so that each argument fills one machine
    // word. A null format is passed on as null instead of being made a symbol.
    return static_cast<t_jpluginwrapper *>(object_new(gensym("nobox"), gensym("jpluginwrapper"),
                                                      format ? gensym(format) : nullptr, file,
                                                      reinterpret_cast<void *>(intptr_t(path)), owner, identifier,
                                                      reinterpret_cast<void *>(intptr_t(uniqueId))));
}

std::string newPluginFolder()
{
    // The running number gives each call a fresh folder: plugins0, then plugins1.
    static std::atomic<int> counter{0};
    const std::string folder = real("/Users/someone/plugins" + std::to_string(counter++));
    fs::create_directories(folder);
    for (const char *name : {"effect.vst", "shell.vst", "synth.vst", "null.vst", "broken.vst", "presets.au",
                             "empty.vst", "editor.vst", "native.vst"})
        writeFile(folder + "/" + name, "fake plug-in");
    return folder;
}

void AudioHostTest::SetUp()
{
    FilesTest::SetUp();
    folder = newPluginFolder();
    pathId = folderId(folder);
    owner = newTestOwner();
}

void AudioHostTest::TearDown()
{
    // Wrappers go before the owner they were given. A refused wrapper was kept as null and is
    // skipped.
    for (t_jpluginwrapper *x : made)
        if (x)
            object_free(x);
    made.clear();
    object_free(owner);
    fs::remove_all(folder);
}

std::string systemPluginsFolder() { return real("/Users/someone/systemplugins"); }
short systemPluginsPath() { return folderId(systemPluginsFolder()); }

void installFakeFormats(bool installed)
{
    juce::Array<juce::AudioPluginFormat *> formats;
    // With false the array stays empty, and that empty list is what gets installed.
    if (installed)
        formats = {&fakeVst(), &fakeAudioUnit()};
    zov::audiohost::setTestPluginFormats(formats);
}

} // namespace zovtest

/* What the audio host suites share: the file layers and the patcher layer's class set-up
   (which registers the wrappers) started in a test world, with the fake plug-in formats and a
   fake device type installed; an owner object standing for the engine's; direct calls of the
   wrappers' methods as the engine makes them. */
#ifndef ZOV_TESTS_AUDIOHOST_AUDIOHOSTTEST_H
#define ZOV_TESTS_AUDIOHOST_AUDIOHOSTTEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audiohost/pluginwrapper.h"
#include "fakeplugins.h"
#include "files/filestest.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zovtest {

/* The engine's object: it answers "parameterchanged" (a direct method), "processorchanged"
   and "timeupdate" (handing out `record` unless `noRecord`), and records what it heard. */
struct TestOwner {
    t_object ob;
    std::vector<std::pair<int, float>> *parameters;
    long processorChanges;
    char record[128];
    bool noRecord;
};
TestOwner *newTestOwner();

/* A method of an object called with machine arguments of the exact types, as the engine calls. */
template <typename R = void, typename... A>
R call(void *x, const char *name, A... args)
{
    method m = object_getmethod(x, gensym(name));
    EXPECT_NE(m, nullptr) << name;
    if (!m)
        return R();
    return reinterpret_cast<R (*)(void *, A...)>(reinterpret_cast<void (*)()>(m))(x, args...);
}

/* The world every suite here runs in, started once (the test environment starts it; the fuzz
   target, which has none, calls it). */
void startAudioHostWorld();

/* A new empty folder holding the fake plug-in "files" (effect.vst, shell.vst, synth.vst,
   null.vst, broken.vst, presets.au, empty.vst, editor.vst, native.vst); its real path. */
std::string newPluginFolder();

/* A wrapper made by name as the engine makes it. */
t_jpluginwrapper *newWrapper(const char *format, const char *file, short path, t_object *owner,
                             const char *identifier = "", t_atom_long uniqueId = 0);

/* Each test gets a clean console, a plug-in folder of its own (newPluginFolder) and a test
   owner. */
class AudioHostTest : public FilesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* A wrapper that is freed after the test (null passes through). */
    t_jpluginwrapper *keep(t_jpluginwrapper *x)
    {
        made.push_back(x);
        return x;
    }

    std::string folder;
    short pathId = 0;
    TestOwner *owner = nullptr;
    std::vector<t_jpluginwrapper *> made;

    std::string at(const std::string &name) const { return folder + "/" + name; }
};

/* The folder (path id) holding links to the system's plug-in bundles, and its real path. */
short systemPluginsPath();
std::string systemPluginsFolder();

/* The fake formats, installed by the environment; tests may take them away and back. */
void installFakeFormats(bool installed);

} // namespace zovtest

#endif

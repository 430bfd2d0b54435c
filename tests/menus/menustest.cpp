/*
 * Brings up the kernel, file layer, toolkit and menu layer once for the test program, and supplies
 * receivers whose messages all end in one list. A message reaches a receiver through the methods
 * of its class, is turned into text and appended, so the list keeps the order across receivers
 * until takeReceived empties it. A Binding makes a receiver reachable by the target name in a
 * command. load adds to the menus already there, while loadShippedInterface clears them first.
 */
#include "menustest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "app/interface.h"
#include "data/datastartup.h"
#include "data/dictionary.h"
#include "object/obexinit.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "files/pathnames.h"
#include "kernel/atomtext.h"
#include "kernel/startup.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/timestartup.h"

namespace menustest {

namespace {

struct Receiver {
    t_object ob;
    char answersUpdate;
    // What updateCommand returns; setEnableAnswer can change it while the receiver is in use.
    long enableAnswer;
};

std::vector<Received> g_received;
std::string g_home;

// Selector "name" with the atoms 1 and foo gives "name 1 foo". Atoms that are neither longs nor
// symbols show as "?", so their values cannot be compared in a test.
std::string atomsText(t_symbol *s, long argc, t_atom *argv)
{
    std::string text = s->s_name;
    for (long i = 0; i < argc; ++i) {
        text += ' ';
        if (atom_gettype(argv + i) == ATOM_LONG)
            text += std::to_string(atom_getlong(argv + i));
        else if (atom_gettype(argv + i) == ATOM_SYMBOL)
            text += atom_getsym(argv + i)->s_name;
        else
            text += '?';
    }
    return text;
}

void anything(Receiver *x, t_symbol *s, long argc, t_atom *argv)
{
    g_received.push_back({&x->ob, atomsText(s, argc, argv)});
}

// Notes the question before answering it, so a test can see which commands were asked about and in
// what order.
t_atom_long updateCommand(Receiver *x, t_symbol *name, void *)
{
    g_received.push_back({&x->ob, std::string("updatecommand ") + name->s_name});
    return x->enableAnswer;
}

// Two classes and not a flag checked in the method, because a receiver that doesn't answer must
// have no such method at all. Both are made at the first call, whichever is asked for.
t_class *receiverClass(bool answersUpdate)
{
    static t_class *const plain = [] {
        t_class *c = class_new("menutest_receiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(c, zov::asMethod(&anything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    static t_class *const answering = [] {
        t_class *c = class_new("menutest_answering", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(c, zov::asMethod(&anything), "anything", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    return answersUpdate ? answering : plain;
}

struct MenuEnvironment : ::testing::Environment {
    void SetUp() override
    {
        zov::startKernelBase();
        zov::data::addDataStartup();
        zov::start_object_system();
        // The file layer in a home of its own, for menus filled from folders.
        char pattern[] = "/tmp/zovmenus.XXXXXX";
        // mkdtemp writes the folder's name over the six X characters, so pattern has to be a
        // writable array.
        g_home = mkdtemp(pattern);
        // Must come before start_files, so that the file layer takes the temporary folder and not
        // the user's own.
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(var, g_home.c_str(), 1);
        zov::start_files();
        zov::time::startScheduling();
        // The toolkit comes up before the menu layer that builds on it, and TearDown shuts the
        // menus down before letting it go.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zov::menus::installLayer();
        jmenu_init();
    }
    void TearDown() override
    {
        jm_shutdown();
        gui.reset();
        std::filesystem::remove_all(g_home);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// The test framework owns the environment and calls SetUp once the tests are started. The variable
// exists to make the registration happen during static initialisation.
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new MenuEnvironment);

} // namespace

const std::string &home() { return g_home; }

std::vector<Received> takeReceived() { return std::exchange(g_received, {}); }

t_object *newReceiver(bool answersUpdate, long enableAnswer)
{
    auto *x = static_cast<Receiver *>(object_alloc(receiverClass(answersUpdate)));
    x->answersUpdate = answersUpdate;
    x->enableAnswer = enableAnswer;
    return &x->ob;
}

// The cast holds because the t_object is the first member of Receiver; the object must come from
// newReceiver.
void setEnableAnswer(t_object *receiver, long answer) { reinterpret_cast<Receiver *>(receiver)->enableAnswer = answer; }

void load(const std::string &interfaceJson)
{
    t_dictionary *d = dictionary_fromjson(interfaceJson.c_str());
    // A failed assertion leaves this function but not the calling test, which then goes on without
    // the menus.
    ASSERT_NE(d, nullptr) << interfaceJson;
    EXPECT_EQ(jmenu_interface_fromdictionary(d), 0);
    object_free(d);
}

void loadShippedInterface()
{
    jm_shutdown();
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    ASSERT_EQ(path_frompathname(ZOV_TEST_INTERFACES, &path, file), 0);
    ASSERT_EQ(jmenu_interface_fromjsonfile("zovinterface.json", path), 0);
}

// previous reads through name, so name has to be declared, and thus initialised, before it.
Binding::Binding(const char *n, t_object *x) : name(gensym(n)), previous(name->s_thing) { name->s_thing = x; }

// Bindings of one name must end in the reverse of the order they were made, as locals do, or an
// older object would come back.
Binding::~Binding() { name->s_thing = previous; }

} // namespace menustest

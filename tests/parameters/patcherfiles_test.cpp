/* Parameters end to end on patcher files: "param_tester" boxes loaded from a file register
   with the hub of their patcher, their descriptions and values are saved and come back on a
   reload, and a box deleted and brought back by the editing controller's undo takes its
   parameter's place again. */
#include "paramtest.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "data/jsonreader.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/objectparameter.h"
#include "parameters/paramhub.h"
#include "patcher/patcherboxes.h"

namespace zovtest {
namespace {

class ParamFiles : public ParamTest {
protected:
    static void SetUpTestSuite()
    {
        // The controllers' editing logs go to a folder of the tests' own, never the user's.
        static std::string home;
        if (home.empty()) {
            char folder[] = "/tmp/zov-paramfiles-XXXXXX";
            if (mkdtemp(folder))
                home = folder;
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        }
        ParamTest::SetUpTestSuite();
        zov::editing::start();
    }
    void TearDown() override
    {
        for (t_jpatcher *p : loaded_)
            object_free(p);
        loaded_.clear();
        ParamTest::TearDown();
    }

    /* A patcher from the text of a patcher file, its load finished as the program finishes it. */
    t_jpatcher *load(const std::string &text)
    {
        t_jpatcher *p = patcherFromJson(text);
        if (!p)
            return nullptr;
        loaded_.push_back(p);
        jpatcher_loadbang(p);
        runQueues();
        return p;
    }
    void unload(t_jpatcher *p)
    {
        loaded_.erase(std::find(loaded_.begin(), loaded_.end(), p));
        object_free(p);
        runQueues();
    }
    static t_object *tester(t_jpatcher *p, const char *varname)
    {
        t_object *box = jpatcher_getnamedbox(p, gensym(varname));
        return box ? jbox_get_object(box) : nullptr;
    }
    static t_param_object *paramOf(t_jpatcher *p, const char *varname)
    {
        t_object *found = nullptr;
        if (t_object *o = tester(p, varname))
            object_obex_lookup(o, gensym("_parameter"), &found);
        return reinterpret_cast<t_param_object *>(found);
    }
    /* The tester's value as text ("" when it has none). */
    static std::string valueOf(t_jpatcher *p, const char *varname)
    {
        long ac = 0;
        t_atom *av = nullptr;
        std::string out;
        if (object_getvalueof(tester(p, varname), &ac, &av) == ZOV_ERR_NONE)
            for (long i = 0; i < ac; ++i)
                out += (i ? " " : "") + num(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    }
    static void setValue(t_jpatcher *p, const char *varname, double v)
    {
        t_atom a = zov::floatAtom(v);
        object_parameter_value_setvalueof(tester(p, varname), 1, &a, 0);
    }
    /* The testers' file loaded, and the third tester's parameter, given a setting ("kept" as its
       info) and a value (0.75) to follow through edits; null when either is missing. */
    t_param_object *loadWithThirdMarked(t_jpatcher **loaded)
    {
        t_jpatcher *p = *loaded = load(fixtureText("parameters/testers.zovpat"));
        t_param_object *param = p && jpatcher_get_controller(p) ? paramOf(p, "third") : nullptr;
        if (!param)
            return nullptr;
        t_atom info = zov::symbolAtom(gensym("kept"));
        object_attr_setvalueof(param, gensym("parameter_info"), 1, &info);
        setValue(p, "third", 0.75);
        return param;
    }
    static std::string valuesJson(t_jpatcher *p)
    {
        t_object *hub = parameter_get_hub_for_patcher(&p->ob, 0);
        t_handle text = nullptr;
        std::string out;
        if (hub && reinterpret_cast<long>(object_method(hub, gensym("saveparamstojson"), &text)) == 0 && text)
            out = *text;
        sysmem_freehandle(text);
        return out;
    }
    static std::string name(t_param_object *param)
    {
        return param && param->longname ? param->longname->s_name : "(none)";
    }

    std::vector<t_jpatcher *> loaded_;
};

TEST_F(ParamFiles, TestersRegisterAndSaveAndReloadByteIdentical)
{
    t_jpatcher *p = load(fixtureText("parameters/testers.zovpat"));
    ASSERT_NE(p, nullptr);
    struct Expected {
        const char *varname, *longname, *shortname;
        long order;
    };
    // The file's "parameters" entry names the second box over its own saved attributes.
    const Expected expected[] = {{"first", "gain", "Gain", 0}, {"second", "level", "Lvl", 1}, {"third", "trim", "trim", 0}};
    for (const Expected &e : expected) {
        t_param_object *param = paramOf(p, e.varname);
        ASSERT_NE(param, nullptr) << e.varname;
        EXPECT_TRUE(param->ready) << e.varname;
        EXPECT_EQ(name(param), e.longname);
        EXPECT_STREQ(param->shortname->s_name, e.shortname);
        EXPECT_EQ(param->order, e.order) << e.varname;
        EXPECT_EQ(object_parameter_get_param_object(&p->ob, gensym(e.longname)), param);
    }
    EXPECT_EQ(valueOf(p, "first"), "25") << "the initial value is applied at load";

    setValue(p, "first", 64.5);
    setValue(p, "second", 3);
    setValue(p, "third", 0.25);
    const std::string text = savedText(p);
    const std::string values = valuesJson(p);
    ASSERT_FALSE(values.empty());
    EXPECT_NE(text.find("\"obj-2\" : [ \"level\", \"Lvl\", 1 ]"), std::string::npos) << text;
    unload(p);

    t_jpatcher *again = load(text);
    ASSERT_NE(again, nullptr);
    for (const Expected &e : expected)
        EXPECT_EQ(name(paramOf(again, e.varname)), e.longname);
    // The settings come back with the boxes' saved attributes.
    EXPECT_EQ(object_attr_getfloat(paramOf(again, "first"), gensym("parameter_mmax")), 100);
    EXPECT_EQ(object_attr_getlong(paramOf(again, "second"), gensym("parameter_type")), PARAM_TYPE_INT);
    EXPECT_EQ(object_attr_getlong(paramOf(again, "second"), gensym("parameter_mmax")), 7);
    EXPECT_EQ(valueOf(again, "first"), "25");
    t_object *hub = parameter_get_hub_for_patcher(&again->ob, 0);
    ASSERT_NE(hub, nullptr);
    // As a host does, the hub's parameters are gathered before values are restored.
    object_method(tester(again, "first"), gensym("gather"));
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), values.c_str())), 0);
    EXPECT_EQ(valueOf(again, "first"), "64.5");
    EXPECT_EQ(valueOf(again, "second"), "3");
    EXPECT_EQ(valueOf(again, "third"), "0.25");
    EXPECT_EQ(savedText(again), text);
    EXPECT_EQ(valuesJson(again), values);
}

TEST_F(ParamFiles, DeletedTesterComesBackByUndoWithNameSettingsAndValue)
{
    t_jpatcher *p = nullptr;
    t_param_object *before = loadWithThirdMarked(&p);
    ASSERT_NE(before, nullptr);
    t_object *controller = jpatcher_get_controller(p);
    t_object *hub = parameter_get_hub_for_patcher(&p->ob, 0);
    object_method(hub, gensym("gather"), nullptr);
    object_method(hub, gensym("swap"));
    const std::string values = valuesJson(p);

    t_atom box = zov::objectAtom(jpatcher_getnamedbox(p, gensym("third")));
    ASSERT_EQ(jpatchercontroller_removeobjects(controller, 1, &box), 0);
    runQueues();
    EXPECT_EQ(tester(p, "third"), nullptr);
    EXPECT_EQ(before->bogus, 2) << "the deleted owner's parameter stays as a bogus one";

    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    runQueues();
    t_param_object *after = paramOf(p, "third");
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->ready);
    EXPECT_EQ(after->bogus, 0);
    EXPECT_EQ(name(after), "trim");
    EXPECT_EQ(after->info, gensym("kept"));
    EXPECT_EQ(valueOf(p, "third"), "0.75");
    EXPECT_EQ(object_parameter_get_param_object(&p->ob, gensym("trim")), after);
    EXPECT_EQ(name(paramOf(p, "first")), "gain") << "the others keep their names";
    EXPECT_EQ(valuesJson(p), values) << "the hub holds the new parameter in the old one's place";
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWhole(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* The other process of the round trip: it loads the saved patcher text, restores the saved
   values after a gather, as a host does, and writes both back. */
TEST_F(ParamFiles, OtherProcessLoadsRestoresAndSaves)
{
    const char *folder = std::getenv("ZOV_PARAM_ROUNDTRIP");
    if (!folder)
        GTEST_SKIP() << "run by ParamFiles.SavedTextAndValuesAreTheSameBytesInAnotherProcess";
    const std::string at = folder;
    t_jpatcher *p = load(readWhole(at + "/patcher.json"));
    ASSERT_NE(p, nullptr);
    object_method(tester(p, "first"), gensym("gather"));
    t_object *hub = parameter_get_hub_for_patcher(&p->ob, 0);
    ASSERT_NE(hub, nullptr);
    const std::string values = readWhole(at + "/values.json");
    ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), values.c_str())), 0);
    writeWhole(at + "/patcher.out.json", savedText(p));
    writeWhole(at + "/values.out.json", valuesJson(p));
}

TEST_F(ParamFiles, SavedTextAndValuesAreTheSameBytesInAnotherProcess)
{
    t_jpatcher *p = load(fixtureText("parameters/testers.zovpat"));
    ASSERT_NE(p, nullptr);
    setValue(p, "first", 12.25);
    setValue(p, "second", 5);
    setValue(p, "third", 0.3);
    const std::string text = savedText(p);
    const std::string values = valuesJson(p);
    ASSERT_FALSE(values.empty());
    char folder[] = "/tmp/zov-paramtrip-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string at = folder;
    writeWhole(at + "/patcher.json", text);
    writeWhole(at + "/values.json", values);

    const std::string filter = "--gtest_filter=ParamFiles.OtherProcessLoadsRestoresAndSaves";
    const std::string env = "ZOV_PARAM_ROUNDTRIP=" + at;
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(const_cast<char *>(env.c_str()));
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>("parameters_tests"), const_cast<char *>(filter.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readWhole(at + "/patcher.out.json"), text);
    EXPECT_EQ(readWhole(at + "/values.out.json"), values);
    std::filesystem::remove_all(at);
}

/* A patcher file of testers, each box saved with the given long name. */
std::string testersNamed(const std::vector<std::string> &longnames)
{
    std::string boxes;
    for (size_t i = 0; i < longnames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        boxes += std::string(i ? "," : "") + R"({"box": {"zovclass": "newobj", "text": "param_tester", "id": "obj-)" + n +
                 R"(", "varname": "b)" + n + R"(", "patching_rect": [20.0, )" + std::to_string(20 * i) +
                 R"(.0, 100.0, 22.0], "numinlets": 1, "numoutlets": 0, "saved_object_attributes": {"parameter_enable": 1},
                 "saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + longnames[i] + R"("}}}})";
    }
    return R"({"patcher": {"fileversion": 1, "rect": [40.0, 80.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": []}})";
}

/* Boxes saved with one long name: the first in the file keeps it, the later ones take the
   free suffixes in box order, whatever order the load's notification reaches them in. */
TEST_F(ParamFiles, FirstBoxKeepsARepeatedLongName)
{
    struct Case {
        std::vector<std::string> saved, loaded;
    };
    const Case cases[] = {
        {{"dial", "dial", "dial"}, {"dial", "dial[1]", "dial[2]"}},
        {{"dial", "gain", "dial", "dial", "gain", "dial", "dial", "dial"},
         {"dial", "gain", "dial[1]", "dial[2]", "gain[1]", "dial[3]", "dial[4]", "dial[5]"}},
        {{"dial[1]", "dial", "dial"}, {"dial[1]", "dial", "dial[2]"}},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = load(testersNamed(c.saved));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.saved.size(); ++i) {
            const std::string varname = "b" + std::to_string(i + 1);
            EXPECT_EQ(name(paramOf(p, varname.c_str())), c.loaded[i]) << varname;
        }
        unload(p);
    }
}

/* A box replaced through the editing controller inside a transaction named by the translated
   "replace": the new box's parameter takes the old one's name and value but not its settings;
   undo brings the old box back with its settings, and redo replaces it again. */
TEST_F(ParamFiles, ReplacedTesterTakesTheNameButNotTheSettings)
{
    t_jpatcher *p = nullptr;
    t_param_object *old = loadWithThirdMarked(&p);
    ASSERT_NE(old, nullptr);
    t_object *controller = jpatcher_get_controller(p);

    t_jsonreader *reader = jsonreader_new();
    t_atom parsed;
    ASSERT_EQ(jsonreader_parse(reader,
                               R"({"boxes": [{"box": {"zovclass": "newobj", "text": "param_tester",
                                   "patching_rect": [0.0, 0.0, 80.0, 22.0], "numinlets": 1, "numoutlets": 0,
                                   "saved_object_attributes": {"parameter_enable": 1}}}]})",
                               &parsed),
              ZOV_ERR_NONE);
    object_free(reader);
    auto *d = static_cast<t_dictionary *>(atom_getobj(&parsed));
    ASSERT_NE(d, nullptr);
    auto replace = [&](t_dictionary *with) {
        jpatchercontroller_begintransaction_localized(controller, gensym("replace"));
        t_atom args[3] = {zov::longAtom(0), zov::objectAtom(with), zov::objectAtom(jpatcher_getnamedbox(p, gensym("third")))};
        t_atom rv;
        object_method_typed(controller, gensym("replace"), 3, args, &rv);
        jpatchercontroller_endtransaction(controller);
    };
    replace(d);
    object_free(d);
    EXPECT_EQ(old->bogus, 3) << "replaced, not deleted: the settings stay behind";
    runQueues(); // the new box's parameter registers, and frees the old one
    t_param_object *now = paramOf(p, "third");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_TRUE(now->ready);
    EXPECT_EQ(name(now), "trim");
    EXPECT_STREQ(now->info ? now->info->s_name : "", "") << "settings are not taken over";
    EXPECT_EQ(now->mmax, 127);
    EXPECT_EQ(valueOf(p, "third"), "0.75") << "the value is";
    EXPECT_EQ(object_parameter_get_param_object(&p->ob, gensym("trim")), now);
    t_atom id = zov::symbolAtom(gensym("obj-3"));
    EXPECT_EQ(jpatcher_getnamedbox(p, gensym("third")), jpatcher_boxfromatom(p, &id)) << "the new box keeps the id";

    ASSERT_EQ(jpatchercontroller_undo(controller), 0);
    runQueues();
    t_param_object *back = paramOf(p, "third");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(name(back), "trim");
    EXPECT_EQ(back->mmax, 1.0) << "the old box's own saved settings";
    EXPECT_EQ(valueOf(p, "third"), "0.75");
    EXPECT_EQ(object_parameter_get_param_object(&p->ob, gensym("trim")), back);

    ASSERT_EQ(jpatchercontroller_redo(controller), 0);
    runQueues();
    t_param_object *again = paramOf(p, "third");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(name(again), "trim");
    EXPECT_EQ(again->mmax, 127);
    EXPECT_EQ(name(paramOf(p, "first")), "gain") << "the others keep their names";
}

/* The remote numbering of a file's remotes, written by box path and taken back. */
long remoteIndexOf(t_object *hub, const char *path)
{
    long index = 7;
    object_method(hub, gensym("getremoteindex"), gensym(path), &index);
    return index;
}

std::string remotesJson(t_object *hub)
{
    t_handle text = nullptr;
    std::string out;
    if (reinterpret_cast<long>(object_method(hub, gensym("saveremotestojson"), &text)) == 0 && text)
        out = *text;
    sysmem_freehandle(text);
    return out;
}

TEST_F(ParamFiles, RemotesAreNumberedSavedAndRestoredByBoxPath)
{
    t_jpatcher *p = load(fixtureText("parameters/remotes.zovpat"));
    ASSERT_NE(p, nullptr);
    t_object *hub = parameter_get_hub_for_patcher(&p->ob, 0);
    ASSERT_NE(hub, nullptr);
    long count = 0;
    object_method(hub, gensym("getremotecount"), &count);
    EXPECT_EQ(count, 3);
    struct Row {
        const char *varname, *path;
        long afterLoad, afterRestore;
    } rows[] = {{"one", "obj-1", 1, 1}, {"zero", "obj-2", 0, 2}, {"none", "obj-3", 2, 0}};
    for (const Row &r : rows) {
        ASSERT_NE(tester(p, r.varname), nullptr) << r.varname;
        EXPECT_EQ(remoteIndices(tester(p, r.varname)).back(), r.afterLoad) << r.varname;
        EXPECT_EQ(remoteIndexOf(hub, r.path), r.afterLoad) << r.varname;
    }
    EXPECT_EQ(remoteIndexOf(hub, "obj-4"), -1) << "a box that is no remote";
    EXPECT_EQ(remotesJson(hub), "{\n\t\"obj-2\" : 0,\n\t\"obj-1\" : 1,\n\t\"obj-3\" : 2\n}\n");

    // Every listed remote hears -1 first, then its saved number, then its place in the new order;
    // one the dictionary does not name keeps -1 and goes last.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreremotesfromjson"),
                                                   "{\"obj-1\": 7, \"obj-3\": 4, \"obj-9\": 1, \"obj-4\": 3}")),
              0);
    const std::vector<long> heard[] = {{-1, 7, 1}, {-1, 2}, {-1, 4, 0}};
    for (size_t i = 0; i < 3; ++i) {
        std::vector<long> &all = remoteIndices(tester(p, rows[i].varname));
        const std::vector<long> last(all.end() - static_cast<long>(heard[i].size()), all.end());
        EXPECT_EQ(last, heard[i]) << rows[i].varname;
        EXPECT_EQ(remoteIndexOf(hub, rows[i].path), rows[i].afterRestore) << rows[i].varname;
    }

    // A deleted remote leaves the table: it is no longer saved or told to relink.
    t_atom one = zov::objectAtom(jpatcher_getnamedbox(p, gensym("one")));
    ASSERT_EQ(jpatchercontroller_removeobjects(jpatcher_get_controller(p), 1, &one), 0);
    object_method(hub, gensym("resendremotes"));
    EXPECT_EQ(remoteRelinks(tester(p, "zero")), 1);
    EXPECT_EQ(remotesJson(hub), "{\n\t\"obj-3\" : 0,\n\t\"obj-2\" : 2\n}\n");
}

} // namespace
} // namespace zovtest

/* Project files and relative texts made up or damaged: the project file's examples, written
   and round-tripped project files and the known traps (wrong types, unknown categories, names
   with "/", ".." or NUL, paths out of the project) mutated at random with fixed seeds. Every
   input reads into a project over a sandbox folder, is written again and freed, and nothing
   outside the sandbox changes. Relative texts walk from a base deep inside a sandbox, first
   without then with making folders, and every folder made lies inside the sandbox. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "files/dictionaryfiles.h"
#include "files/relativepath.h"
#include "projectstest.h"
#include "randomtext.h"

namespace {

using zovtest::folderId;
using zovtest::real;

// Collects the paths below root, leaving out the folder except and what lies in it. Two such sets,
// taken before and after a run, show whether entries appeared or vanished outside the sandbox;
// they hold paths only, not contents.
std::set<std::string> everythingUnder(const std::string &root, const std::string &except)
{
    std::set<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        std::string p = it->path().string();
        if (p.compare(0, except.size(), except) == 0) {
            // Stops the next step of the iterator from descending into the excepted folder;
            // continue alone would still enter it and visit its contents one by one.
            it.disable_recursion_pending();
            continue;
        }
        out.insert(p);
    }
    return out;
}

// Starting texts for the mutations. Those named "F" match the file F.zovproj they are written to,
// so reading goes on past the name; "Other" is the mismatch, and the last two hold no project
// dictionary at all.
std::vector<std::string> projectSeeds()
{
    return {
        "{\"name\":\"F\",\"version\":1,\"contents\":{\"patchers\":{\"main.zovpat\":{\"kind\":\"patcher\",\"local\":1,"
        "\"toplevel\":1}},\"data\":{\"a.txt\":{\"kind\":\"textfile\",\"singleton\":{\"bootpath\":\"/Users\","
        "\"projectrelativepath\":\"../../..\"}}}},\"searchpath\":{\"0\":{\"bootpath\":\"../../../../etc\","
        "\"projectrelativepath\":\"../../../../etc\",\"recursive\":1,\"enabled\":1,\"label\":\"x\"}}}",
        "{\"name\":\"F\",\"contents\":7,\"searchpath\":[1,2],\"viewrect\":[1,2,3],\"azvdtype\":\"audio\","
        "\"readonly\":\"yes\",\"devpath\":\"/etc\",\"devpathtype\":2,\"autoorganize\":1}",
        "{\"name\":\"F\",\"contents\":{\"misc\":{\"a/b.txt\":{},\"..\":{},\"x\\u0000y.txt\":{\"kind\":3}}}}",
        "{\"name\":\"F\",\"version\":2,\"creationdate\":-1,\"modificationdate\":1e300,\"browsertext\":[],"
        "\"coverimage\":\"!!!\",\"preferlocal\":{}}",
        "{\"name\":\"Other\"}",
        "[]",
        "",
    };
}

class ProjectFileFuzz : public zovtest::ProjectsTest {};

TEST_F(ProjectFileFuzz, AnyProjectFileReadsWritesAndFreesInsideItsFolder)
{
    std::string sandbox = projectFolder("sandbox");
    const std::string sandboxReal = real(sandbox);
    std::vector<std::string> inputs = projectSeeds();
    {
        // W lies inside the sandbox, so making it and writing its file does not disturb the
        // comparison of the world outside.
        std::string own = projectFolder("sandbox/W", {{"patchers/m.zovpat", zovtest::patcherText({"d.txt"})},
                                                      {"data/d.txt", "d"}});
        t_project *x = newProject("W", own);
        ASSERT_NE(x, nullptr);
        project_add_file(x, "m.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
        t_dictionary *d = project_serialize(x);
        dictionary_write(d, "W.zovproj", folderId(real(own)));
        object_free(d);
        std::string text = zovtest::readFile(real(own + "/W.zovproj"));
        // This text will be read as F.zovproj, and a project file with another name is not read to
        // its end. The first quoted "W" is therefore turned into "F"; name is the first key
        // written.
        size_t at = text.find("\"W\"");
        if (at != std::string::npos)
            text.replace(at, 3, "\"F\"");
        inputs.push_back(text);
    }
    const std::set<std::string> before = everythingUnder(zovtest::worldRoot(), sandboxReal);
    // A fixed seed makes a failing input index mean the same text on the next run.
    std::mt19937 rng(86);
    // Taken before the list grows, so mutations start from the eight originals and never from
    // earlier mutations. The eight unchanged texts and 300 mutated ones give 308 inputs.
    const std::size_t seeds = inputs.size();
    for (int i = 0; i < 300; ++i)
        inputs.push_back(zovtest::mutatedText(rng, inputs[rng() % seeds]));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string folder = sandbox + "/F";
        // Each input starts from a fresh folder, so files left by an earlier round cannot
        // influence it.
        std::filesystem::remove_all(real(folder));
        zovtest::makeFolders(real(folder + "/data"));
        zovtest::writeFile(real(folder + "/data/a.txt"), "a");
        zovtest::writeFile(real(folder + "/F.zovproj"), inputs[i]);
        // Calls project_new directly because newProject would keep the projects alive until
        // TearDown, while here the folder is deleted in the next round.
        t_project *x = project_new(gensym("F"), folderId(real(folder)), PROJECT_FLAG_NOAUTOSTART);
        // Null is an accepted outcome for a damaged text; only a project that was made must also
        // serialize.
        if (!x)
            continue;
        t_dictionary *d = project_serialize(x);
        EXPECT_NE(d, nullptr) << i;
        if (d)
            object_free(d);
        object_free(x);
    }
    EXPECT_EQ(everythingUnder(zovtest::worldRoot(), sandboxReal), before);
}

TEST_F(ProjectFileFuzz, RelativeTextsStayInsideTheirSandbox)
{
    std::string sandbox = projectFolder("rel");
    // The base lies eight folders below the sandbox, which leaves room for texts that climb.
    std::string deep = sandbox + "/a/b/c/d/e/f/g/h";
    zovtest::makeFolders(real(deep));
    const short b = folderId(real(deep));
    const std::set<std::string> before = everythingUnder(zovtest::worldRoot(), real(sandbox));
    std::mt19937 rng(121);
    const char *parts[] = {".", "..", "x", "y z", "", "a", "h", "\\", "n.txt"};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        int ups = 0;
        // Gives zero to six parts, where zero means the empty text. Six times ".." from h ends at
        // b, still inside the sandbox.
        const int count = static_cast<int>(rng() % 7);
        for (int k = 0; k < count; ++k) {
            std::string part = parts[rng() % (sizeof parts / sizeof parts[0])];
            if (part == ".." && ++ups > 8)
                part = "x";
            text += (k ? "/" : "") + part;
        }
        if (rng() % 8 == 0)
            text = zovtest::mutatedText(rng, text);
        char name[MAX_PATH_CHARS] = {};
        short found = 0;
        // The call without making must come first: after the other one the folders would exist and
        // it would succeed for the wrong reason. Folders made stay for later rounds, so the same
        // text may resolve there without making.
        long plain = path_fromrelativepath(b, text.c_str(), name, &found, 0);
        long made = path_fromrelativepath(b, text.c_str(), name, &found, 1);
        if (plain == 0) {
            EXPECT_EQ(made, 0) << text;
        }
        // An empty name means the whole text led to a folder, whose id is in found. It is turned
        // into a full path, then into a text relative to the base, and reading that text must give
        // the same id. The text ".." gives g, for instance, and the text made from g must lead
        // back to g.
        if (made == 0 && !*name) {
            char back[MAX_PATH_CHARS] = {}, full[MAX_PATH_CHARS] = {};
            ASSERT_EQ(path_topathname(found, "", full), 0);
            ASSERT_EQ(path_torelativepath(b, full, back), 0) << text;
            char again[MAX_PATH_CHARS] = {};
            short twice = 0;
            EXPECT_EQ(path_fromrelativepath(b, back, again, &twice, 0), 0) << back;
            EXPECT_EQ(twice, found) << text << " -> " << back;
        }
    }
    EXPECT_EQ(everythingUnder(zovtest::worldRoot(), real(sandbox)), before);
}

} // namespace

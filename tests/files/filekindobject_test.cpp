/* Kinds as objects of the class "filekind": their attributes, their icons through the icon
   folder, and the dump's lines. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "files/filekinds.h"
#include "filestest.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zovtest::FilesTest;

/* A small PNG image of the given size at the real path. */
void writePng(const std::string &realPath, int width, int height)
{
    // The pixels stay cleared and transparent, because the tests tell the images apart by their
    // size.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::File file(realPath);
    // JUCE opens a file stream at the end of an existing file, so an old image left here would
    // stay in front of the new PNG data.
    file.deleteFile();
    juce::FileOutputStream out(file);
    // A failed ASSERT leaves this helper but not the test that called it, which goes on without
    // the image.
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// The iconFolder seam is a lambda without captures and can't reach a test's locals, so the test
// leaves the folder id here for it.
short g_iconFolder = 0;

// Reads and writes the attributes by name and checks them against the filekind_ functions, so both
// ways of access have to agree on the same state.
TEST_F(FilesTest, KindsAreFilekindObjectsWithTheirAttributes)
{
    // Starting from the defaults keeps the other seams working while one is replaced. The seams
    // outlive the test, so the last line puts the defaults back.
    zov::files::KindSeams seams = zov::files::defaultKindSeams();
    // A made-up search path: "Drafts" gives 17 and other names give 0. So the child, whose defined
    // folder is "Drafts", reports definedpath 17, and the parent, which has none, reports 0.
    seams.folderInSearchPath = [](t_symbol *name) -> short { return name == gensym("Drafts") ? 17 : 0; };
    zov::files::setKindSeams(seams);
    t_filekind *parent = filekind_new(gensym("attrparent"));
    t_filekind *child = filekind_new(gensym("attrchild"));
    filekind_addchild(parent, child);
    filekind_setdefinedfoldername(child, gensym("Drafts"));

    EXPECT_EQ(object_classname(child), gensym("filekind"));
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("filekind")), nullptr);
    EXPECT_EQ(object_attr_getsym(child, gensym("name")), gensym("attrchild"));
    EXPECT_EQ(object_attr_getsym(child, gensym("parent")), gensym("attrparent"));
    // A kind without a parent reads as the empty symbol, not as a null pointer.
    EXPECT_EQ(object_attr_getsym(parent, gensym("parent")), gensym(""));
    EXPECT_EQ(object_attr_getsym(child, gensym("definedfoldername")), gensym("Drafts"));
    EXPECT_EQ(object_attr_getlong(child, gensym("definedpath")), 17);
    EXPECT_EQ(object_attr_getlong(parent, gensym("definedpath")), 0);

    // The read-only ones refuse a value; the others take one.
    EXPECT_NE(object_attr_setsym(child, gensym("parent"), gensym("attrchild")), 0);
    // An error code alone would not prove the refusal, so the parent link itself is read again.
    EXPECT_EQ(filekind_parent(child), parent);
    EXPECT_EQ(object_attr_setlong(child, gensym("showextension"), 1), 0);
    EXPECT_EQ(filekind_showextension(child), 1);
    EXPECT_EQ(object_attr_setsym(child, gensym("iconfile"), gensym("drafts.png")), 0);
    EXPECT_EQ(filekind_iconfile(gensym("attrchild")), gensym("drafts.png"));
    // The parent was given no icon file and answers with the name derived from its own:
    // "attrparent" becomes "attrparent_icon.png".
    EXPECT_EQ(object_attr_getsym(parent, gensym("iconfile")), gensym("attrparent_icon.png"));
    EXPECT_EQ(object_attr_attr_getlong(reinterpret_cast<t_object *>(child), gensym("iconfile"), gensym("invisible")), 1);
    zov::files::setKindSeams(zov::files::defaultKindSeams());
}

// Follows the icon's reference count on both ways to an icon: through a kind that exists and
// through a bare name.
TEST_F(FilesTest, IconsAreImagesFromTheIconFolder)
{
    const std::string folder = zovtest::real("/Users/someone/fileicons");
    zovtest::makeFolders(folder);
    // The two images differ in size, so a width of 4 proves that the icon came from the file named
    // after the kind.
    writePng(folder + "/iconkind_icon.png", 4, 3);
    writePng(folder + "/nokind_icon.png", 2, 2);
    g_iconFolder = zovtest::folderId(folder);
    zov::files::KindSeams seams = zov::files::defaultKindSeams();
    seams.iconFolder = [] { return g_iconFolder; };
    seams.loadImage = &zov::graphics::loadImageSurface;
    zov::files::setKindSeams(seams);
    filekind_new(gensym("iconkind"));

    auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(gensym("iconkind")));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(icon), 4);
    EXPECT_EQ(filekind_nametoicon(gensym("iconkind")), icon); // cached by the kind
    EXPECT_EQ(zov::graphics::surfaceReferences(icon), 1);
    // A name no kind has loads "<name>_icon.png" each time.
    auto *loose = static_cast<t_jsurface *>(filekind_nametoicon(gensym("nokind")));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(filekind_nametoicon(gensym("nokind")), loose);
    // The two lookups of the loose name return one surface but leave two references on it, whereas
    // the icon cached by its kind stayed at one after two lookups.
    EXPECT_EQ(zov::graphics::surfaceReferences(loose), 2);
    EXPECT_EQ(filekind_nametoicon(gensym("missingkind")), nullptr);
    zov::files::setKindSeams(zov::files::defaultKindSeams());
}

// The types come back in the order in which they were added, one for each filekind_add call.
TEST_F(FilesTest, TypesOfAKindAndItsDumpLine)
{
    filekind_add(gensym("typeskind"), gensym(".tk1"), gensym("TEXT"), nullptr);
    filekind_add(gensym("typeskind"), gensym(".tk2"), gensym("JSON"), nullptr);
    long count = 0;
    uint32_t *types = nullptr;
    char hastypes = 0;
    ASSERT_EQ(filekind_getfiletypes(gensym("typeskind"), &count, &types, &hastypes), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(zovtest::typeText(types[0]), "TEXT");
    EXPECT_EQ(zovtest::typeText(types[1]), "JSON");
    // The array was allocated for the caller, who has to free it with sysmem_freeptr.
    sysmem_freeptr(types);

    t_filekind_pair pair{gensym(".tk3"), gensym("zovb")};
    uint32_t codes[2] = {};
    // A moving write position: filekind_addtotypes stores the code where it points and steps it on
    // by one. The second slot stays unused.
    uint32_t *next = codes;
    filekind_addtotypes(&pair, &next);
    EXPECT_EQ(next, codes + 1);
    EXPECT_EQ(zovtest::typeText(codes[0]), "zovb");

    filekind_post(gensym("suff_.tk1/type_TEXT"), filekind_new(gensym("typeskind")));
    // The line is a space, the key text just as it was passed in, an arrow and the kind's name.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{" suff_.tk1/type_TEXT -> typeskind"});
}

} // namespace

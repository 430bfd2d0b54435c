/*
 * Draws a patcher to a PNG file and reads the file back to judge its size, its middle pixel and
 * the resolution recorded in it. The fixture points HOME at a scratch folder and replaces the save
 * dialog with answerSave, which notes what it was asked and replies from g_save. A test therefore
 * fills g_save before it exports without a name. The last test skips the file and measures the
 * export surface itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "viewtest.h"
#include "files/dialogfolders.h"
#include "files/filedialogs.h"
#include "files/loaderstate.h"
#include "files/pathnames.h"
#include "object/attributeapi.h"
#include "graphics/imagecodecs.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"
#include "view/viewexport.h"

using zovtest::kPaint;
using zovtest::ScratchDefaultFolder;
using zovtest::ViewTest;

namespace {

std::vector<unsigned char> readBytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* The resolution a PNG file records (its pHYs chunk, in dots per inch), or 0. */
long recordedDpi(const std::vector<unsigned char> &png)
{
    const char tag[] = "pHYs";
    // The 13 bytes are the tag, two four-byte densities and the unit byte, where 1 means per
    // metre. Adding to i instead of subtracting from the size keeps an empty file from wrapping
    // round, so it answers 0.
    for (size_t i = 0; i + 13 <= png.size(); ++i)
        if (std::memcmp(png.data() + i, tag, 4) == 0 && png[i + 12] == 1) {
            const unsigned long perMetre = (unsigned long)png[i + 4] << 24 | png[i + 5] << 16 | png[i + 6] << 8 |
                                           png[i + 7];
            // PNG keeps whole dots per metre, so the way back needs rounding: 72 dpi is stored as
            // 2835, and 2835 * 0.0254 is 72.009.
            return std::lround(perMetre * 0.0254);
        }
    return 0;
}

/* The save dialog as a test answers it: the proposed name and start folder it saw, and the
   file it chooses (none: cancelled). */
struct SaveAnswer {
    std::string proposed;
    short start = 0;
    std::string choose;
    short folder = 0;
};
// Shared with answerSave through a global, as the panel is a plain function pointer; SetUp empties
// it before each test.
SaveAnswer g_save;

long answerSave(char *name, short *path, uint32_t *, const uint32_t *types, long count, short start, const char *,
                const char *, long)
{
    g_save.proposed = name;
    g_save.start = start;
    // The count is tested before types[0] is read. A nonzero answer is a cancel, and the name and
    // path are then left as they came.
    if (g_save.choose.empty() || count != 1 || types[0] != zov::files::typeCode("PNG "))
        return 1;
    std::snprintf(name, MAX_PATH_CHARS, "%s", g_save.choose.c_str());
    *path = g_save.folder;
    return 0;
}

class ViewExport : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        const char *home = std::getenv("HOME");
        home_ = home ? home : "";
        // HOME is changed only after its old value is copied, since the pointer from getenv may
        // not outlive setenv.
        setenv("HOME", scratch.path.c_str(), 1);
        zov::files::DialogPanels panels;
        panels.saveFile = &answerSave;
        zov::files::setDialogPanels(panels);
        g_save = {};
    }
    void TearDown() override
    {
        zov::files::setDialogPanels({});
        setenv("HOME", home_.c_str(), 1);
        ViewTest::TearDown();
    }
    t_object *shownView()
    {
        t_object *v = newView();
        canvas(v)->setSize(300, 200);
        return v;
    }
    std::string inScratch(const std::string &name) const { return scratch.path + "/" + name; }

    ScratchDefaultFolder scratch;

private:
    std::string home_;
};

TEST_F(ViewExport, WritesThePatcherAtTheResolutionsZoomAndRecordsIt)
{
    struct Case {
        const char *label;
        const char *name; /* "~/" names are relative to the home folder, the scratch folder here */
        long dpi;
        bool empty;
        t_rect area;
        int width, height; /* 0: nothing written */
        long recorded;
        const char *posted; /* the one console line it posts, its start; null for none */
    };
    // The zoom is the dpi over 72, cut to a whole number and at least 1: 150 gives 2, so the 10 x
    // 10 area comes out 20 x 20, while 10 gives 1 and keeps the box's 40 x 20. The file still
    // records the dpi asked for.
    const Case cases[] = {
        {"name given", "@given.png", 72, false, {}, 40, 20, 72, nullptr},
        {"relative name", "~/relative.png", 96, false, {}, 40, 20, 96, nullptr},
        {"dpi 0 reads the preference", "@zero.png", 0, false, {}, 40, 20, 72, nullptr},
        {"dpi 144 draws at zoom 2", "@double.png", 144, false, {}, 80, 40, 144, nullptr},
        {"dpi under 72 draws at zoom 1", "@low.png", 10, false, {}, 40, 20, 10, nullptr},
        {"an area of the canvas", "@area.png", 150, false, {25, 35, 10, 10}, 20, 20, 150, nullptr},
        {"more pixels than a surface holds", "@huge.png", 72 * 1000, false, {}, 0, 0, 0,
         "export image: could not make a picture at 72000 dpi"},
        {"a folder that does not exist", "@missing/lost.png", 72, false, {}, 0, 0, 0, "export image: "},
        {"empty patcher", "@empty.png", 72, true, {}, 0, 0, 0, "export image: nothing to do since patcher is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Freeing the patcher takes the last case's view along; the new one goes into the
        // fixture's member, where newView finds it.
        object_free(patcher);
        patcher = zovtest::newPatcher();
        if (!c.empty)
            makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
        t_object *view = shownView();
        std::string name = c.name;
        const std::string file = name[0] == '@' ? inScratch(name.substr(1)) : inScratch(name.substr(2));
        if (name[0] == '@')
            name = file;
        // Reads away what the set-up posted, so the count below is the export's alone.
        consoleTexts();
        t_rect area = c.area;
        patcherview_doexportimage(view, gensym(name.c_str()), c.dpi, &area);
        EXPECT_EQ(patcherview_get_zoomfactor(view), 1.0) << "the zoom is set back";
        const std::vector<std::string> posted = consoleTexts();
        if (c.posted) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].rfind(c.posted, 0), 0u) << posted[0];
        } else {
            EXPECT_TRUE(posted.empty());
        }
        if (!c.width) {
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            const std::vector<unsigned char> png = readBytes(file);
            const juce::Image image = zov::graphics::decodePng(png.data(), png.size());
            ASSERT_TRUE(image.isValid());
            EXPECT_EQ(image.getWidth(), c.width);
            EXPECT_EQ(image.getHeight(), c.height);
            // The box fills the exported picture, and the area case lies inside the box (25 to 35
            // within 20 to 60), so the middle pixel has the box's colour.
            EXPECT_EQ(image.getPixelAt(c.width / 2, c.height / 2), juce_color_from_jrgba(&kPaint));
            EXPECT_EQ(recordedDpi(png), c.recorded);
        }
    }
}

TEST_F(ViewExport, WithoutANameTheSaveDialogProposesThePatchersNameAndRemembersItsFolder)
{
    makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = shownView();
    t_rect none{};
    // The choice is still empty here, so answerSave cancels, yet it has already noted the proposed
    // name.
    patcherview_doexportimage(view, nullptr, 72, &none);
    t_symbol *title = jpatcher_get_name(patcher);
    EXPECT_EQ(g_save.proposed, std::string(title ? title->s_name : "") + ".png");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path)) << "cancelled: nothing written";

    g_save.choose = "chosen.png";
    g_save.folder = scratch.id;
    patcherview_doexportimage(view, gensym(""), 72, &none);
    const std::vector<unsigned char> png = readBytes(inScratch("chosen.png"));
    const juce::Image image = zov::graphics::decodePng(png.data(), png.size());
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 40);
    short remembered = 0;
    ASSERT_EQ(fileutils_getdialogpath(zov::files::typeCode("expi"), &remembered), 0);
    EXPECT_EQ(remembered, scratch.id);
}

TEST_F(ViewExport, TheSurfaceCoversTheGivenBoxesElseTheSelectedElseAll)
{
    t_jbox *left = makeAt(zovtest::kPlainBox, 10, 10, 30, 20);
    t_jbox *right = makeAt(zovtest::kPlainBox, 100, 50, 50, 40);
    t_object *view = shownView();
    auto size = [&](long count, t_atom *boxes) {
        t_rect none{};
        t_jsurface *s = patcherview_getexportimagesurface_ex(view, 72, count, boxes, 0, 1, &none);
        std::pair<long, long> wh{jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_height(s)};
        jgraphics_surface_destroy(s);
        return wh;
    };
    // The boxes span 10 to 150 across and 10 to 90 down, which gives 140 x 80, the empty space
    // between them included.
    EXPECT_EQ(size(0, nullptr), std::make_pair(140L, 80L)) << "every box";
    t_atom selected = zov::objectAtom(right);
    object_attr_setvalueof(view, gensym("selectedboxes"), 1, &selected);
    EXPECT_EQ(size(0, nullptr), std::make_pair(50L, 40L)) << "the selection";
    t_atom given = zov::objectAtom(left);
    // The right box is still selected, so this also shows that given boxes win over the selection.
    EXPECT_EQ(size(1, &given), std::make_pair(30L, 20L)) << "the given boxes";
    EXPECT_EQ(patcherview_getexportimagesurface_ex(nullptr, 72, 0, nullptr, 0, 1, nullptr), nullptr);
}

} // namespace

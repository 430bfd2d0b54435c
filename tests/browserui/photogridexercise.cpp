/*
 * Feeds one byte string through the photo grid as an image file and as a snippet's embedded
 * picture, checking sizes and painting along the way. The bytes are written to a temporary folder
 * in both forms, then a grid is built for each pairing of kind and crop or fit mode. A thumbnail
 * that comes out is also drawn as a palette icon. Bytes that give no picture are not a failure:
 * they only leave the returned counts lower, so the caller decides what to expect.
 */
#include "photogridexercise.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "box/jbox.h"
#include "browserui/explorer/iconpalette.h"
#include "browserui/results/photogrid2.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/dictionaryfiles.h"
#include "zov/pathnames.h"

namespace browseruitest {

namespace {

/* The thumbnail as an Explorer icon's picture, painted plain and selected and as its drag image:
   drawn opaque, it covers the icon's square. */
void paintAsPaletteIcon(const juce::Image &thumbnail)
{
    zov::browserui::PaletteIcon icon("picture", "picture", nullptr);
    icon.image = thumbnail;
    juce::Rectangle<float> iconRect, textRect;
    float iconBorder = 0, textBorder = 0;
    // Laid out with the same 68 by 80 bounds as getImage below, so the middle of iconRect is a
    // valid place to sample in that image.
    icon.makeRects(0, 0, 68, 80, iconRect, textRect, iconBorder, textBorder, true);
    const juce::Image plain = icon.getImage(68, 80);
    const juce::Point<int> middle = iconRect.getCentre().toInt();
    EXPECT_EQ(plain.getPixelAt(middle.x, middle.y).getAlpha(), 255) << "the picture left the icon's middle bare";
    juce::Image selected(juce::Image::ARGB, 68, 80, true);
    juce::Graphics g(selected);
    icon.drawWithinBounds(g, 0, 0, 68, 80, true);
}

} // namespace

// Each count ends between 0 and 2, since each kind is tried once cropped and once fitted.
PhotoCounts exercisePhotoBytes(const std::string &bytes)
{
    PhotoCounts counts;
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("photogridexercise-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the file is looked up.
    std::ofstream((folder / "picture.png").string(), std::ios::binary) << bytes;
    char name[MAX_PATH_CHARS];
    short path = 0;
    EXPECT_EQ(path_frompathname((folder / "picture.png").c_str(), &path, name), 0);
    t_dictionary *snippet = dictionary_new(), *patcher = dictionary_new(), *info = dictionary_new();
    dictionary_appendstring(info, gensym("image"), bytes.c_str());
    dictionary_appenddictionary(patcher, gensym("snippetinfo"), reinterpret_cast<t_object *>(info));
    dictionary_appenddictionary(snippet, gensym("patcher"), reinterpret_cast<t_object *>(patcher));
    dictionary_write(snippet, "picture.zovsnip", path);
    // The nested dictionaries belong to the outer one once appended, so this single free releases
    // all three.
    object_free(snippet);

    t_dictionary *d = dictionary_sprintf("@defrect 0 0 300 300");
    t_atom a;
    atom_setobj(&a, d);
    auto *grids = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    EXPECT_NE(grids, nullptr);
    // EXPECT_NE records a failure but carries on, so the null case has to leave here.
    if (!grids)
        return counts;
    for (const char *kind : {"imagefile", "snippetfile"})
        for (int fit = 0; fit < 2; ++fit) {
            SCOPED_TRACE(testing::Message() << kind << (fit ? " fit" : " crop"));
            t_object *box = newobject_sprintf(grids, "@zovclass photogrid @patching_rect 0 0 200 200 @kind %s "
                                                     "@scalingmode %d @centeringmode %d @imagebgcolor 0 0 1 1",
                                              kind, fit, 1 - fit);
            EXPECT_NE(box, nullptr);
            if (!box)
                continue;
            auto *x = reinterpret_cast<t_photogrid *>(jbox_get_object(box));
            // Local to the pass, so the component is gone before the patcher holding its box is
            // freed after the loops.
            zov::browserui::PhotoGrid2Component grid(x, nullptr);
            grid.setSize(130, 300);
            zov::browserui::Photo2Component *cell =
                grid.getContent().addItem(std::string(kind) == "imagefile" ? "picture.png" : "picture.zovsnip", path);
            grid.resized();
            // Two columns share the width: 130 / 2 = 65. The thumbnail checked below is 2 pixels
            // smaller each way, 63, in both modes.
            EXPECT_EQ(cell->getWidth(), 65);
            juce::Image painted(juce::Image::ARGB, 65, 65, true);
            {
                juce::Graphics g(painted);
                cell->paint(g);
            }
            if (!cell->hasNoPicture()) {
                ++(std::string(kind) == "imagefile" ? counts.images : counts.snippets);
                EXPECT_EQ(cell->getThumbnail().getWidth(), 63);
                EXPECT_EQ(cell->getThumbnail().getHeight(), 63);
                EXPECT_GT(cell->getSourceWidth(), 0);
                EXPECT_GT(cell->getSourceHeight(), 0);
                paintAsPaletteIcon(cell->getThumbnail());
            }
            juce::SparseSet<int> one;
            // The range excludes its end, so {0, 1} selects item 0 alone and the drag image is one
            // cell wide. This runs even when the cell has no picture.
            one.addRange({0, 1});
            grid.getContent().setSelectedItems(one, false);
            juce::Point<int> offset;
            const juce::Image dragged = grid.getContent().getDragImageForSelectedItems(0, offset);
            EXPECT_EQ(dragged.getWidth(), 65);
            EXPECT_EQ(offset, juce::Point<int>(0, 0));
        }
    object_free(grids);
    fs::remove_all(folder);
    return counts;
}

} // namespace browseruitest

/*
 * Follows a project from its file into memory and back. A JSON text or a written project is placed
 * in a folder, project_new reads it, and project_serialize turns the project into a dictionary
 * whose keys or written text are compared. Wrong types, wrong names and impossible dates are fed
 * in to see what is kept and what the console says. The cover image test swaps in global seams and
 * a dialog panel, and has to undo both itself. Dictionaries from project_serialize belong to the
 * caller.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/dictionaryfiles.h"
#include "files/filedialogs.h"
#include "object/commands.h"
#include "object/attributeapi.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

class ProjectFile : public zovtest::ProjectsTest {
protected:
    // Uses the ordered getter, since the tests compare the sequence of keys as well as their
    // presence. The names are copied before the key array is given back.
    static std::vector<std::string> keysOf(t_dictionary *d)
    {
        long count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(d, &count, &keys);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(keys[i]->s_name);
        dictionary_freekeys(d, count, keys);
        return out;
    }
    // Serializes x and writes it to the file named after the project in the given folder,
    // replacing a file already there, then returns the text as it stands on disk. This makes two
    // writes comparable character by character.
    static std::string written(t_project *x, const std::string &folder)
    {
        t_dictionary *d = project_serialize(x);
        EXPECT_EQ(dictionary_write(d, (std::string(x->name->s_name) + ".zovproj").c_str(), folderId(real(folder))), 0);
        object_free(d);
        return zovtest::readFile(real(folder + "/" + x->name->s_name + ".zovproj"));
    }
    /* A project read from a project file of this text. */
    t_project *fromText(const std::string &name, const std::string &json,
                        const std::vector<std::pair<std::string, std::string>> &files = {})
    {
        std::string folder = projectFolder(name, files);
        // The file must be in place before newProject, since a project reads its file while it is
        // being made. It bears the project's name because that is how it is found.
        zovtest::writeFile(real(folder + "/" + name + ".zovproj"), json);
        return newProject(name, folder);
    }
};

TEST_F(ProjectFile, WritesItsKeysInOrderAndReadsBackTheSame)
{
    // Lies inside P, so that the search folder can be written relative to the project. The next
    // call adds its files to the same P folder.
    std::string lib = projectFolder("P/libs/lib");
    std::string own = projectFolder("P", {{"patchers/main.zovpat", patcherText()}, {"data/notes.txt", "n"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    project_add_file(x, "notes.txt", folderId(real(own + "/data")), -1, nullptr);
    char libName[MAX_PATH_CHARS] = {};
    path_topathname(folderId(real(lib)), "", libName);
    ASSERT_EQ(project_searchpath_doadd(x, gensym(libName), 1, -1, 1, gensym("Lib")), 0);
    object_attr_setsym(x, gensym("browsertext"), gensym("a song"));
    t_dictionary *d = project_serialize(x);
    // No image is set here, so coverimage, which would come last, is absent from the list.
    EXPECT_EQ(keysOf(d), (std::vector<std::string>{"name", "version", "creationdate", "modificationdate", "viewrect",
                                                   "autoorganize", "hideprojectwindow", "showdependencies",
                                                   "autolocalize", "browsertext", "contents", "layout", "searchpath",
                                                   "detailsvisible", "azvdtype", "readonly", "devpathtype",
                                                   "devpath"}));
    object_free(d);
    std::string first = written(x, own);
    // The search folder is stored relative to the project folder, so it can still be found after
    // the whole project has moved.
    EXPECT_NE(first.find("\"projectrelativepath\" : \"./libs/lib\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"main.zovpat\""), std::string::npos);

    // A second object over the same file writes the same text.
    t_project *again = project_new(gensym("P"), folderId(real(own)), PROJECT_FLAG_NOAUTOSTART);
    ASSERT_NE(again, nullptr);
    made.push_back(again);
    // Writes over the file just read, which is why the earlier text was kept in first. Equality
    // covers the dates too: they must come through reading and writing unchanged.
    EXPECT_EQ(written(again, own), first);
    EXPECT_EQ(itemsOf(again), itemsOf(x));
    // Two entries: the project's own folder at index 0 and Lib at index 1.
    ASSERT_EQ(linklist_getsize(again->searchpath), 2);
    auto *entry = static_cast<t_projectsearchentry *>(linklist_getindex(again->searchpath, 1));
    EXPECT_EQ(entry->label, gensym("Lib"));
    EXPECT_EQ(entry->recursive, 1);
}

TEST_F(ProjectFile, ReadsWhatIsPresentAndOfTheRightType)
{
    const struct {
        const char *name;
        const char *json;
        // Names the block of checks below that applies to the row.
        const char *check;
    } rows[] = {
        {"R1", "{\"name\":\"R1\"}", "readonly1"},
        {"R2", "{\"name\":\"R2\",\"readonly\":0,\"azvdtype\":\"audio\",\"viewrect\":[1,2,3]}", "readonly0"},
        {"R3", "{\"name\":\"R3\",\"contents\":7,\"searchpath\":[1,2],\"layout\":\"x\"}", "empty"},
        {"R4", "{\"name\":\"R4\",\"version\":2}", "newer"},
        {"R5", "{\"name\":\"Other\",\"readonly\":0}", "wrongname"},
    };
    for (const auto &row : rows) {
        // Messages appear while the project is being made, so the console is cleared before
        // fromText and not after it.
        zov::ConsoleSink::instance().clear();
        t_project *x = fromText(row.name, row.json);
        ASSERT_NE(x, nullptr) << row.name;
        const std::string check = row.check;
        std::vector<std::string> lines = consoleTexts();
        if (check == "readonly1") {
            // The file has no readonly key, and a project read that way counts as read-only. An
            // explicit 0 in the next row turns this off.
            EXPECT_EQ(x->readonly, 1);
        }
        if (check == "readonly0") {
            EXPECT_EQ(x->readonly, 0);
            // The text "audio" is not accepted for this field, which stays 0.
            EXPECT_EQ(x->azvdtype, 0u);
            // Had the three numbers been copied, the third value would be 3; the default 300 shows
            // the whole rectangle was passed over.
            EXPECT_EQ(x->viewrect[2], 300) << "a rectangle of three numbers is not read";
        }
        if (check == "empty") {
            EXPECT_TRUE(itemsOf(x).empty());
        }
        if (check == "newer") {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines[0].find("project R4 created with a newer version of Zov"), std::string::npos);
        }
        if (check == "wrongname") {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines[0].find("wrong name"), std::string::npos);
            EXPECT_EQ(x->readonly, 0) << "reading stopped before readonly";
            // Only the project's own folder is on the search path after the early stop.
            EXPECT_EQ(linklist_getsize(x->searchpath), 1);
        }
    }
}

TEST_F(ProjectFile, DatesOutsideTheRecordAreClampedToItsRange)
{
    // The lowest and highest records a date can become: the first moment of year 0 and the last
    // second of year UINT32_MAX.
    const t_datetime first{0, 1, 1, 0, 0, 0, 0};
    const t_datetime last{UINT32_MAX, 12, 31, 23, 59, 59, 0};
    const struct {
        const char *name;
        const char *dates;
        t_datetime creation, modification;
    } rows[] = {
        {"D1", "\"creationdate\":-9223372036854775808,\"modificationdate\":-1e308", first, first},
        {"D2", "\"creationdate\":9223372036854775807,\"modificationdate\":1e308", last, last},
    };
    for (const auto &row : rows) {
        t_project *x = fromText(row.name, std::string("{\"name\":\"") + row.name + "\"," + row.dates + "}");
        ASSERT_NE(x, nullptr) << row.name;
        // Compares the whole record at once, so month, day and time must be clamped along with the
        // year.
        EXPECT_EQ(std::memcmp(&x->creationdate, &row.creation, sizeof(t_datetime)), 0)
            << row.name << " created in " << x->creationdate.year;
        EXPECT_EQ(std::memcmp(&x->modificationdate, &row.modification, sizeof(t_datetime)), 0)
            << row.name << " modified in " << x->modificationdate.year;
    }
}

TEST_F(ProjectFile, ItemsUnderUnknownCategoriesLandByKindAndBadNamesAreRefused)
{
    zov::ConsoleSink::instance().clear();
    // The category misc is unknown, so a.txt is placed by its kind textfile, which belongs to
    // data. Under data, the names with a slash and the name ".." are refused, and b.txt is dropped
    // because its value is a number and not a dictionary.
    t_project *x = fromText("C",
                            "{\"name\":\"C\",\"contents\":{\"misc\":{\"a.txt\":{\"kind\":\"textfile\",\"local\":1}},"
                            "\"data\":{\"../x.txt\":{\"kind\":\"textfile\"},\"sub/y.txt\":{},\"..\":{},"
                            "\"b.txt\":5}}}",
                            {{"data/a.txt", "a"}});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"data/a.txt"}));
    std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("invalid category misc in project C"), std::string::npos) << lines[0];
}

TEST_F(ProjectFile, SearchFoldersAreFoundRelativeToAMovedProjectFolder)
{
    // Written where the project was; read where it is now.
    t_project *x = fromText("M",
                            "{\"name\":\"M\",\"searchpath\":{\"0\":{\"bootpath\":\"/nowhere/M/inner\","
                            "\"projectrelativepath\":\"./inner\",\"recursive\":1,\"enabled\":1,\"label\":\"\"},"
                            "\"1\":{\"bootpath\":\"../../../../etc\",\"enabled\":1}}}",
                            {{"inner/i.txt", "i"}});
    ASSERT_NE(x, nullptr);
    // The entries are the project's own folder and inner. For inner the stored bootpath does not
    // exist, so the text "./inner" is resolved against the folder M has now. The second stored
    // entry has only a relative bootpath and is dropped.
    ASSERT_EQ(linklist_getsize(x->searchpath), 2) << "the relative bootpath names no folder";
    auto *entry = static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, 1));
    EXPECT_EQ(entry->folder, folderId(real(base + "/M/inner")));
}

} // namespace

namespace {

/* Cover images as the drawing layer would keep them, here just their text; counted so that a
   replaced or freed project's image is seen released. */
int g_images = 0;
// The returned pointer is really a std::string and no object, so it may only be passed to the
// functions here and must end in releaseImage, never in object_free.
t_object *imageFromText(const char *text, unsigned long length)
{
    ++g_images;
    return reinterpret_cast<t_object *>(new std::string(text, length));
}
// An empty text gives null and is not counted, since no image was made.
t_object *imageFromFile(const char *name, short path)
{
    const std::string text = zovtest::readFile(zov::projects::realPathOf(path) + "/" + name);
    return text.empty() ? nullptr : imageFromText(text.c_str(), text.size());
}
// Copies the text out; the image stays with its owner and must still be released.
bool imageToText(t_object *image, std::string *text)
{
    *text = *reinterpret_cast<std::string *>(image);
    return true;
}
// Lowers the count raised by imageFromText, so g_images is the number of images alive.
void releaseImage(t_object *image)
{
    --g_images;
    delete reinterpret_cast<std::string *>(image);
}

std::string g_chosenImage; // empty: the dialog is cancelled
short g_imageFolder = 0;
// Stands in for the file dialog: 0 means a file was chosen, with its name and folder filled in,
// and 1 means it was cancelled.
long chooseImage(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *)
{
    if (g_chosenImage.empty())
        return 1;
    std::strcpy(name, g_chosenImage.c_str());
    *path = g_imageFolder;
    return 0;
}

} // namespace

/* The cover image is read from and written as the last key's text; "choosecoverimage" reads a
   chosen file, and every image made is released again. */
TEST_F(ProjectFile, TheCoverImageIsKeptAsTextAndChosenFromAFile)
{
    // Must be set before the first project is made, because the image is decoded while the file is
    // read.
    zov::projects::setCoverImageSeams({&imageFromFile, &imageFromText, &imageToText, &releaseImage});
    // Neither the empty text nor the number 12 makes an image, and then the key is not written
    // either.
    const struct {
        const char *value;
        const char *kept; // null: no image
    } rows[] = {{"\"QUJD\"", "QUJD"}, {"\"\"", nullptr}, {"12", nullptr}};
    int n = 0;
    for (const auto &row : rows) {
        // The projects are called C0, C1 and C2, so each has its own folder and C stays free for
        // the second part. Their files hold no name key, which, unlike a wrong name, does not stop
        // the reading.
        t_project *x = fromText("C" + std::to_string(n++), std::string("{\"coverimage\":") + row.value + "}");
        ASSERT_NE(x, nullptr);
        t_dictionary *d = project_serialize(x);
        std::vector<std::string> keys = keysOf(d);
        if (row.kept) {
            ASSERT_NE(x->coverimage, nullptr) << row.value;
            EXPECT_EQ(keys.back(), "coverimage");
            const char *text = nullptr;
            EXPECT_EQ(dictionary_getstring(d, gensym("coverimage"), &text), 0);
            EXPECT_STREQ(text, row.kept);
        } else {
            EXPECT_EQ(x->coverimage, nullptr) << row.value;
            EXPECT_NE(keys.back(), "coverimage") << row.value;
        }
        object_free(d);
    }

    std::string own = projectFolder("C", {{"cover.png", "PNGBYTES"}});
    t_project *x = newProject("C", own);
    ASSERT_NE(x, nullptr);
    zov::files::DialogPanels panels;
    panels.openFile = &chooseImage;
    zov::files::setDialogPanels(panels);
    g_chosenImage = "cover.png";
    g_imageFolder = folderId(real(own));
    // The command asks the panel for a file, reads it through imageFromFile and keeps the result
    // in the project.
    EXPECT_EQ(object_handlecommand(&x->ob, gensym("choosecoverimage"), 0, nullptr, nullptr), ZOV_ERR_NONE);
    ASSERT_NE(x->coverimage, nullptr);
    EXPECT_EQ(*reinterpret_cast<std::string *>(x->coverimage), "PNGBYTES");
    g_chosenImage.clear();
    // Cancelling is no error for the command: it returns the same code as a choice and leaves the
    // present image alone.
    EXPECT_EQ(object_handlecommand(&x->ob, gensym("choosecoverimage"), 0, nullptr, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(*reinterpret_cast<std::string *>(x->coverimage), "PNGBYTES") << "cancelled: kept";
    zov::files::setDialogPanels({});
    // Projects are freed here and not in TearDown, because their images must be released while the
    // seams are still set and the count can be checked. Clearing made keeps TearDown from freeing
    // them twice. Two images were made, one from "QUJD" and one from cover.png, so the count must
    // return to 0.
    for (t_project *p : made)
        object_free(p);
    made.clear();
    EXPECT_EQ(g_images, 0) << "every image made is released";
    zov::projects::setCoverImageSeams({});
}

/* The video owner's posters and previews with a fake movie: poster names, the cache and its
   renewal, the frame reply forms, sizing and the play, pause and resume sequence. */
#include "browseruitest.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "browserui/categories/clipview.h"
#include "browserui/categories/postername.h"
#include "files/cachefolder.h"
#include "files/pathnames.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using namespace browseruitest;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

/* The results grid as far as the owner addresses it. */
struct FakeGrid {
    // The object header comes first, so the pointer from object_alloc serves both as a t_object
    // and as a FakeGrid.
    t_object ob;
    char readpending;
    long refreshes;
};

// The class is registered and its one instance made on the first call. Later calls return the same
// object, so a readpending value set in one test is still there in the next.
t_object *grid()
{
    static t_object *made = [] {
        t_class *c = class_new("fake_grid", nullptr, nullptr, sizeof(FakeGrid), nullptr, 0);
        // The attribute reads the struct field by its offset, so the type named here and the
        // field's type have to stay the same.
        class_addattr(c, attr_offset_new("readpending", gensym("char"), 0, nullptr, nullptr, offsetof(FakeGrid, readpending)));
        class_addmethod(c, zov::asMethod(+[](FakeGrid *x) { ++x->refreshes; }), "refreshpreview", 0);
        class_register(gensym("nobox"), c);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return made;
}

class VideoOwner : public OwnerTest {
protected:
    // The base set-up runs first. The engine and frame reply chosen here are starting values,
    // which some tests replace before they make an owner.
    void SetUp() override
    {
        OwnerTest::SetUp();
        setMovieEngine("qt");
        setFrameReply(FrameReply::Surface);
        useFakeVideoObject(true);
        setMovieLibrary({{"a.mov", {1000, 1920, 1080}}, {"b.mov", {500, 100, 80}}, {"tall.mov", {500, 480, 640}}});
        cache = nativeFolder(zovcache_getpath());
        // Stops the test before posters() walks the folder, since a directory iterator on an empty
        // path throws.
        ASSERT_FALSE(cache.empty());
        // Posters outlast a test on disk, and the tests count them from zero. The loop walks the
        // set that posters() returned, so removing files does not disturb a directory iteration.
        for (const std::string &poster : posters())
            fs::remove(cache + "/" + poster);
    }
    void TearDown() override
    {
        useFakeVideoObject(false);
        OwnerTest::TearDown();
    }
    /* A new owner with its clip made, as the grid's first customisation does. */
    t_object *owner()
    {
        t_object *x = fresh("browser_video");
        // The method is found by a string, so the compiler cannot compare the signature written
        // here with the real one. Both have to be changed together.
        zovtest::ownerMethod<long (*)(t_object *, t_object *)>(x, "results_customize")(x, nullptr);
        return x;
    }
    /* Whether the owner answers a picture for the row; the picture is the caller's. */
    bool supply(t_object *x, long row, const std::string &file)
    {
        // The owner takes the folder id and the bare file name separately, so the full path is
        // split first. The check is an EXPECT because a fatal assertion cannot be used in a
        // function that returns a value.
        short path = 0;
        char name[MAX_PATH_CHARS];
        EXPECT_EQ(path_frompathname(file.c_str(), &path, name), 0) << file;
        // Starts as null because the answer is judged by this pointer alone; the method's own
        // return value is not looked at.
        t_jsurface *s = nullptr;
        zovtest::ownerMethod<long (*)(t_object *, long, char *, short, t_jsurface **)>(x, "supplyimage")(x, row, name, path, &s);
        if (s)
            jgraphics_surface_destroy(s);
        return s != nullptr;
    }
    void play(t_object *x, long row, const char *file, long on)
    {
        zovtest::ownerMethod<long (*)(t_object *, t_object *, long, char *, short, long)>(x, "playpreview")(
            x, grid(), row, const_cast<char *>(file), 0, on);
    }
    std::vector<t_atom_long> dim()
    {
        t_atom_long d[2] = {0, 0};
        object_attr_getlong_array(lastMovie(), gensym("dim"), 2, d);
        return {d[0], d[1]};
    }
    // Looks only at .jpg files, so anything else in the cache folder does not upset the counts.
    std::set<std::string> posters()
    {
        std::set<std::string> out;
        for (const auto &e : fs::directory_iterator(cache))
            if (e.path().extension() == ".jpg")
                out.insert(e.path().filename().string());
        return out;
    }
    std::string cache;
};

TEST_F(VideoOwner, PosterNamesAreSafeAndTellSameNamedMoviesApart)
{
    const struct {
        std::string file, path;
    } cases[] = {{"a.mov", "/one/a.mov"}, {"a.mov", "/two/a.mov"}, {"sub/../evil.mov", "/x/evil.mov"},
                 {".hidden.mov", "/x/.hidden.mov"}, {std::string(300, 'n') + ".mov", "/x/long.mov"},
                 {std::string(61, 'a') + [] {
                     // 61 single bytes and 30 two-byte characters make 121 bytes. A plain cut at
                     // 100 would fall 39 bytes into the pairs, after 19 whole characters and one
                     // lead byte, which is the split checked below. An even number of leading
                     // letters would not show it.
                     std::string e;
                     for (int i = 0; i < 30; ++i)
                         e += "\xc3\xa9";
                     return e;
                 }(),
                 "/x/utf"}};
    std::set<std::string> names;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = zov::browserui::posterName(c.file, c.path);
        // The name has to come out the same each time, or a cached poster would not be found
        // again.
        EXPECT_EQ(name, zov::browserui::posterName(c.file, c.path));
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name[0], '.');
        // At most 100 bytes of the movie's name, the dash, 16 characters of digest and ".jpg", 121
        // in all.
        EXPECT_LE(name.size(), 100u + 1 + 16 + 4);
        EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
        // Searches from the end because the movie's own name may hold dashes. The assertion then
        // protects the index dash - 1.
        const size_t dash = name.rfind('-');
        ASSERT_NE(dash, std::string::npos);
        /* The cut never ends inside a character: no lead byte is left without its follower. */
        const auto last = static_cast<unsigned char>(name[dash - 1]);
        EXPECT_FALSE(last >= 0xC0) << "a lead byte before the digest";
        names.insert(name);
    }
    // The first two cases share a file name, so six different names are possible only if the path
    // counts too.
    EXPECT_EQ(names.size(), std::size(cases));
}

TEST_F(VideoOwner, APosterIsReadOnceCachedAndRemadeWhenItsFileOrTheMovieChanges)
{
    const std::string movie = write("one/a.mov");
    const std::string twin = write("two/a.mov");
    t_object *x = owner();
    // Taking the log also empties it, so the next check sees only what supplying the picture did.
    takeMovieLog();
    ASSERT_TRUE(supply(x, 0, movie));
    // With this engine the movie is read, moved to a time and asked for its frame. 200 is a fifth
    // of the 1000 given for a.mov, the same 0.2 that read_frame gets in the next test.
    EXPECT_EQ(takeMovieLog(), (Strings{"read a.mov", "time 200", "outputmatrix"}));
    ASSERT_EQ(posters().size(), 1u);
    const std::string poster = cache + "/" + *posters().begin();
    EXPECT_TRUE(supply(x, 0, movie));
    EXPECT_EQ(takeMovieLog(), Strings{}) << "the cached poster serves";
    /* The same name in another folder gets a poster of its own. */
    EXPECT_TRUE(supply(x, 1, twin));
    EXPECT_EQ(posters().size(), 2u);
    takeMovieLog();
    // The changes run in order, each on the poster remade in the round before. The second supply
    // in a round shows that the remade poster is used again.
    const struct {
        const char *change;
        std::function<void()> apply;
    } changes[] = {
        {"poster deleted", [&] { fs::remove(poster); }},
        {"poster not a JPEG", [&] { std::ofstream(poster) << "<html>not a picture</html>"; }},
        {"movie newer", [&] { fs::last_write_time(movie, fs::last_write_time(movie) + std::chrono::hours(1)); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_TRUE(supply(x, 0, movie));
        EXPECT_EQ(takeMovieLog(), (Strings{"read a.mov", "time 200", "outputmatrix"}));
        EXPECT_TRUE(fs::exists(poster));
        EXPECT_TRUE(supply(x, 0, movie));
        EXPECT_EQ(takeMovieLog(), Strings{});
    }
    /* A movie the extension cannot read gives no poster and writes nothing. */
    const std::string unknown = write("one/unknown.mov");
    EXPECT_FALSE(supply(x, 0, unknown));
    EXPECT_EQ(posters().size(), 2u);
}

TEST_F(VideoOwner, OnlyAnObjectAtomOfTheFrameReplyIsAPicture)
{
    setMovieEngine("other");
    const struct {
        FrameReply reply;
        bool picture;
    } cases[] = {{FrameReply::Surface, true}, {FrameReply::SymbolSlot, false}, {FrameReply::Error, false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(n);
        setFrameReply(c.reply);
        t_object *x = owner();
        // Each case has a file of its own, so no poster from an earlier case can answer for it.
        const std::string movie = write("frames/m" + std::to_string(n++) + ".mov");
        const size_t before = posters().size();
        EXPECT_EQ(supply(x, 0, movie), c.picture);
        EXPECT_EQ(posters().size() - before, c.picture ? 1u : 0u);
        // Only the last entry is compared, since the log was not emptied after the owner was made.
        EXPECT_EQ(takeMovieLog().back(), "read_frame " + fs::path(movie).filename().string() + " 0.2 160 120");
    }
}

// The shorter side becomes 120 and the other follows in proportion: 1920 x 120 / 1080 is 213 after
// cutting the fraction, and 640 x 120 / 480 is 160. b.mov is 100 by 80, already below 120, and
// keeps its size.
TEST_F(VideoOwner, LargeMoviesArePreviewedAt120OnTheShorterSide)
{
    t_clipview *clip = clipview_new();
    ASSERT_NE(clip, nullptr);
    const struct {
        const char *file;
        long adapt; // 1: the movie keeps its own size
        std::vector<t_atom_long> dim;
    } cases[] = {{"a.mov", 0, {213, 120}}, {"tall.mov", 0, {120, 160}}, {"b.mov", 1, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(clipview_readfile(clip, gensym(c.file), 0), 0);
        EXPECT_EQ(object_attr_getlong(lastMovie(), gensym("adapt")), c.adapt);
        if (!c.adapt) {
            EXPECT_EQ(dim(), c.dim);
        }
    }
    EXPECT_EQ(clipview_readfile(clip, gensym("unknown.mov"), 0), -1);
    clipview_free(clip);
}

TEST_F(VideoOwner, PlayingPausingAndResumingReadOnlyANewMovie)
{
    t_object *x = owner();
    takeMovieLog();
    play(x, 3, "a.mov", 1);
    EXPECT_EQ(takeMovieLog(), (Strings{"read a.mov", "start"}));
    play(x, 3, "a.mov", 0);
    EXPECT_EQ(takeMovieLog(), Strings{"stop"});
    /* Paused, the grid keeps the last frame. */
    EXPECT_TRUE(supply(x, 3, write("a.mov")));
    takeMovieLog();
    play(x, 3, "a.mov", 1);
    EXPECT_EQ(takeMovieLog(), Strings{"start"}) << "resumed, not read again";
    play(x, 4, "b.mov", 1);
    EXPECT_EQ(takeMovieLog(), (Strings{"read b.mov", "start"}));
    /* The movie ends by itself: the previewed row gets no picture and the refresh stops. */
    setMoviePlaying(lastMovie(), false);
    EXPECT_FALSE(supply(x, 4, write("b.mov")));
    takeMovieLog();
    play(x, 4, "b.mov", 1);
    EXPECT_EQ(takeMovieLog(), (Strings{"time 0", "start"})) << "an ended movie restarts";
}

TEST_F(VideoOwner, AnAsynchronousReadShowsThePendingStateUntilTheFirstFrame)
{
    setMovieEngine("avf");
    t_object *x = owner();
    takeMovieLog();
    play(x, 0, "a.mov", 1);
    EXPECT_EQ(takeMovieLog(), (Strings{"asyncread a.mov", "start"}));
    EXPECT_EQ(object_attr_getchar(grid(), gensym("readpending")), 1);
    // The size is not known until the read is done, so a stand-by size is used instead of the 213
    // by 120 that a.mov gets when read at once.
    EXPECT_EQ(dim(), (std::vector<t_atom_long>{160, 120}));
    EXPECT_FALSE(supply(x, 0, write("a.mov"))) << "while the read is pending";
    /* The extension reports the read done; the first frame then clears the grid's state. */
    t_atom done[3];
    atom_setsym(done, gensym("read"));
    atom_setsym(done + 1, gensym("a.mov"));
    atom_setlong(done + 2, 1);
    t_atomarray *data = atomarray_new(3, done);
    zovtest::ownerMethod<long (*)(t_object *, t_symbol *, t_symbol *, t_object *, void *)>(x, "notify")(
        x, gensym("video"), gensym("typedmess"), fakeVideo(), data);
    // The array stays the test's own and is released once notify has returned.
    object_free(data);
    // The notice alone does not clear the state; handing out the first picture does.
    EXPECT_EQ(object_attr_getchar(grid(), gensym("readpending")), 1);
    EXPECT_TRUE(supply(x, 0, write("a.mov")));
    EXPECT_EQ(object_attr_getchar(grid(), gensym("readpending")), 0);
}

} // namespace

/* What a data view answers for a client that answers nothing, for no client, and the
   per-column messages a client chose. Headless. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace clientprotocoltest {
namespace {

// The object header comes first, so a Client pointer and the address of its ob are the same
// address; use() hands the view that address, and the handlers get it back as a Client.
struct Client {
    t_object ob;
};

t_class *g_silentClass = nullptr;
t_class *g_talkingClass = nullptr;

void textColour(Client *, t_symbol *, void *, t_jrgba *c) { *c = {1, 0, 0, 1}; }
void textStyle(Client *, t_symbol *, void *, long *style, long *justification)
{
    *style = 1;
    *justification = 2;
}
long indentLevel(Client *, t_symbol *, void *) { return 3; }
void textLength(Client *, t_symbol *, void *, long *length) { *length = 5; }
// Writes two items whatever count says on entry, so a caller must give an array with room for at
// least two.
void menu(Client *, t_symbol *, void *, long *count, t_atom *items, char **, long *current)
{
    atom_setsym(items, gensym("one"));
    atom_setsym(items + 1, gensym("two"));
    *count = 99999; /* more than the room given */
    *current = 1;
}
// The 3 is an arbitrary nonzero answer, which a test can tell from the default of 0.
void rowComponent(Client *, t_symbol *, void *, long *kind, long *, t_symbol **) { *kind = 3; }

// Gives each test a fresh view with one column named "c" and no client. A test attaches one with
// use().
class ClientProtocol : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        // The classes live in globals and outlast the suite, so a second run of the suite in the
        // same process keeps them and does not register them twice.
        if (g_silentClass)
            return;
        g_silentClass = class_new("dvsilentclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_register(gensym("nobox"), g_silentClass);
        t_class *c = class_new("dvtalkingclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        // "red", "bold" and "kind" are free names that a test must first set on the column before
        // the view can send them. The "getcell" names below are sent without any column setting.
        class_addmethod(c, zov::asMethod(&textColour), "red", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&textStyle), "bold", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&indentLevel), "getcellindentlevel", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&textLength), "getcelltextlength", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&menu), "getcellmenu", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&rowComponent), "kind", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_talkingClass = c;
    }
    void SetUp() override
    {
        dv = jdataview_new();
        column = jdataview_addcolumn(dv, gensym("c"), nullptr, 0);
    }
    void TearDown() override
    {
        // The view goes first, while the client it refers to still exists.
        object_free(dv);
        if (client)
            object_free(client);
    }
    void use(t_class *c)
    {
        // The fixture owns the object, and TearDown frees it. Calling this twice in one test would
        // lose the first client.
        client = static_cast<Client *>(object_alloc(c));
        jdataview_setclient(dv, &client->ob);
    }
    t_object *dv = nullptr;
    t_object *column = nullptr;
    Client *client = nullptr;
    // Its address stands for the row identifier in every call; the handlers here never read it.
    int row = 0;
};

/* Each default, for a client without methods and for no client at all. */
TEST_F(ClientProtocol, ASilentClientGetsTheDefaults)
{
    // The column names messages that the silent client has no methods for, so the defaults below
    // come from the missing method and not from an unset message. The spacing is nonzero for the
    // same reason: an indent of 0 then has to come from the level.
    jcolumn_setrowcomponentmsg(column, gensym("kind"));
    jcolumn_setcelltextcolormsg(column, gensym("red"));
    jcolumn_setindentspacing(column, 4.0);
    // The pass with a client must come first, since its last lines detach and free the client and
    // so prepare the pass without one.
    for (bool withClient : {true, false}) {
        SCOPED_TRACE(withClient);
        if (withClient)
            use(g_silentClass);
        t_symbol *c = gensym("c");
        EXPECT_EQ(1, jdataview_getcelleditable(dv, c, &row));
        t_jrgba colour{};
        jdataview_getrowcolor(dv, &row, 0, &colour);
        const t_jrgba first = colour;
        jdataview_getrowcolor(dv, &row, 1, &colour);
        EXPECT_NE(first.red + first.green + first.blue, colour.red + colour.green + colour.blue); /* stripes */
        jdataview_getcelltextcolor(dv, c, &row, &colour);
        EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), (std::vector<double>{colour.red, colour.green, colour.blue, colour.alpha}));
        long length = 7;
        EXPECT_EQ(-1, jdataview_getcelltextlength(dv, c, &row, &length));
        EXPECT_EQ(0, jdataview_getcellcomponent(dv, c, &row, nullptr, nullptr));
        EXPECT_EQ(0.0, jdataview_getcellindent(dv, c, &row));
        // Starts filled, so the empty string checked below shows that the call clears the buffer
        // even when it returns -1.
        char text[16] = "stale";
        EXPECT_EQ(withClient ? 0 : -1, jdataview_getcelltext(dv, c, &row, text, sizeof text));
        EXPECT_STREQ("", text);
        t_atom items[4];
        long count = 4;
        // Any non-null address will do here; it is never read through, and only shows that the
        // call resets the pointer to null.
        char *enabled = reinterpret_cast<char *>(&count);
        long current = -1;
        jdataview_getcellmenu(dv, c, &row, &count, items, &enabled, &current);
        // A client without the method gives an empty menu, while with no client the count keeps
        // the 4 it came in with.
        EXPECT_EQ(withClient ? 0 : 4, count);
        EXPECT_EQ(nullptr, enabled);
        EXPECT_EQ(nullptr, jdataview_getcellfilterval(dv, c, &row));
        char *a = nullptr;
        char *b = nullptr;
        EXPECT_EQ(-1, jdataview_getcellclue(dv, c, &row, &a, &b, nullptr, nullptr));
        if (withClient) {
            // Drops earlier output, so that the lines taken below can come only from
            // jdataview_selected.
            zov::ConsoleSink::instance().clear();
            jdataview_selected(dv, c, &row); /* no "selected" method: nothing sent, nothing posted */
            EXPECT_TRUE(zov::ConsoleSink::instance().take().lines.empty());
            object_free(client);
            // Keeps TearDown from freeing the same object again.
            client = nullptr;
            jdataview_setclient(dv, nullptr);
        }
    }
}

TEST_F(ClientProtocol, AClientsOwnAnswers)
{
    use(g_talkingClass);
    t_symbol *c = gensym("c");
    jcolumn_setrowcomponentmsg(column, gensym("kind"));
    EXPECT_EQ(3, jdataview_getcellcomponent(dv, c, &row, nullptr, nullptr));
    // The message belongs to the column, so a name that matches no column gives 0 although the
    // client would answer 3.
    EXPECT_EQ(0, jdataview_getcellcomponent(dv, gensym("nosuch"), &row, nullptr, nullptr));
    jcolumn_setcelltextcolormsg(column, gensym("red"));
    t_jrgba colour{};
    jdataview_getcelltextcolor(dv, c, &row, &colour);
    EXPECT_EQ(1.0, colour.red);
    jcolumn_setcelltextstylemsg(column, gensym("bold"));
    long style = 0;
    long justification = 0;
    jdataview_getcelltextstyle(dv, c, &row, &style, &justification);
    EXPECT_EQ(1, style);
    EXPECT_EQ(2, justification);
    EXPECT_EQ(0.0, jdataview_getcellindent(dv, c, &row)); /* no spacing yet */
    jcolumn_setindentspacing(column, 4.5);
    // The indent is level times spacing: 3 * 4.5 = 13.5. With the spacing still unset, the same
    // level gave 0 above.
    EXPECT_EQ(13.5, jdataview_getcellindent(dv, c, &row));
    long length = 0;
    // The return value tells whether there was an answer, 0 here against -1 for the silent client,
    // and the length itself comes back through the pointer.
    EXPECT_EQ(0, jdataview_getcelltextlength(dv, c, &row, &length));
    EXPECT_EQ(5, length);
    // Exactly the room that menu() fills. It then claims 99999 items, and the view must cut that
    // to 2, or a caller looping to count would run off the array.
    t_atom items[2];
    long count = 2;
    long current = -1;
    jdataview_getcellmenu(dv, c, &row, &count, items, nullptr, &current);
    EXPECT_EQ(2, count); /* held to the room */
    EXPECT_EQ(1, current);
}

} // namespace
} // namespace clientprotocoltest

/*
 * Runs editor tests against an owner object that answers from one shared script and writes down
 * what it was asked. A test sets answers in ownerScript(), makes an owner and an editor, drives
 * the editor, then reads back the heard names and kept texts. The script is a single static
 * object, so two owners in one test share answers and records until SetUp resets it. The fixture
 * also holds a scratch folder and the editors to free, which TearDown frees before removing the
 * folder.
 */
#include "jedtest.h"

#include <fstream>
#include <sstream>

#include "editing/clipboard.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "panels/texteditor/texteditorstartup.h"
#include "zov/pathnames.h"

namespace zovtest {

namespace {

t_class *g_owner = nullptr;

void *ownerNew(t_symbol *, long, t_atom *) { return object_alloc(g_owner); }

void ownerGetsyntax(t_object *, t_symbol **out, t_object *)
{
    if (out && ownerScript().syntax)
        *out = ownerScript().syntax;
}

t_atom_long ownerEdsave(t_object *, t_handle text, long length, const char *, short)
{
    ownerScript().heard.push_back("edsave");
    // Kept only for a non-zero answer and a handle larger than the length, so at least one byte
    // follows the text: 5 characters need a handle of 6 bytes or more. Otherwise saved stays
    // unchanged.
    if (ownerScript().edsave && text && *text && sysmem_handlesize(text) > static_cast<t_ptr_uint>(length))
        ownerScript().saved.assign(*text, static_cast<size_t>(length));
    return ownerScript().edsave;
}

void ownerOkclose(t_object *, char *, short *result)
{
    ownerScript().heard.push_back("okclose");
    // A negative answer leaves the caller's value as it came in.
    if (result && ownerScript().okclose >= 0)
        *result = ownerScript().okclose;
}

void ownerEdclose(t_object *, t_handle text, long length, t_object *)
{
    ownerScript().heard.push_back("edclose");
    if (text && *text && sysmem_handlesize(text) > static_cast<t_ptr_uint>(length))
        ownerScript().closedWith.assign(*text, static_cast<size_t>(length));
}

void ownerGeterrorstatus(t_object *, const char **status) { *status = ownerScript().status; }

t_zov_err ownerSelectall(t_object *, t_symbol *, long, t_atom *, t_atom *rv)
{
    ownerScript().heard.push_back("selectall");
    t_eventcontext *context = eventcontext_get();
    ownerScript().contextAtCommand = context ? context->ec_object : nullptr;
    if (rv)
        atom_setlong(rv, ownerScript().selectall);
    return ZOV_ERR_NONE;
}

} // namespace

OwnerScript &ownerScript()
{
    static OwnerScript script;
    return script;
}

t_object *newOwner()
{
    // Built and registered on the first call, then reused for the rest of the process.
    if (!g_owner) {
        g_owner = class_new("jedtest_owner", zov::asMethod(&ownerNew), nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerGetsyntax), "getsyntax", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerEdsave), "edsave", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerOkclose), "okclose", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerEdclose), "edclose", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerGeterrorstatus), "geterrorstatus", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_owner, zov::asMethod(&ownerSelectall), "selectall", ATOM_VARLIST_RESULT, 0);
        class_register(gensym("nobox"), g_owner);
    }
    return static_cast<t_object *>(object_new(gensym("nobox"), gensym("jedtest_owner")));
}

void JedTest::SetUpTestSuite()
{
    ViewTest::SetUpTestSuite();
    clipboard_initclass();
    zov::texteditor::installLayer();
}

void JedTest::SetUp()
{
    ViewTest::SetUp();
    ownerScript() = OwnerScript{};
    // Process id and test name keep parallel runs out of each other's folders; leftovers under the
    // same name are removed first.
    dir = std::filesystem::temp_directory_path() /
          ("jedtest-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void JedTest::TearDown()
{
    // Frees the newest first. An editor the test closed must have gone through forget(), or it
    // would be freed twice here.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        object_free(*it);
    made.clear();
    std::error_code ignored;
    // Gives the owner full rights back in case a test took them away, so the folder can be
    // emptied. The error_code forms do not throw on failure.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir, ignored);
    ViewTest::TearDown();
}

t_jed *JedTest::newJed(t_object *owner)
{
    auto *x = reinterpret_cast<t_jed *>(jed_new(owner, 1));
    if (x)
        made.push_back(&x->ob);
    return x;
}

void JedTest::forget(t_jed *x) { std::erase(made, &x->ob); }

std::string JedTest::text(t_jed *x) { return zov::texteditor::editorText(&x->ob); }

void JedTest::setText(t_jed *x, const char *utf8) { object_method(x, gensym("settext"), utf8, gensym("utf-8")); }

short JedTest::folder()
{
    // The folder id comes from resolving a file's full path; the name part is not used.
    writeFile(".anchor", "");
    short path = 0;
    char name[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_frompathname(fileIn(".anchor").c_str(), &path, name), 0);
    return path;
}

void JedTest::writeFile(const std::string &name, const std::string &bytes) const
{
    std::ofstream out(fileIn(name), std::ios::binary);
    out << bytes;
}

std::string JedTest::readFile(const std::string &name) const
{
    std::ifstream in(fileIn(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace zovtest

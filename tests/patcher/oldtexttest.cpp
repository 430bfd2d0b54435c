/*
 * Registers two small object classes and wraps the old text calls, so that suites can make
 * patchers from text and look at the result. The fullest path reads bytes into a binbuf, pastes
 * them into a fresh patcher, evaluates the same binbuf again as a file would be, then saves and
 * frees what came out. Leaks show as a difference in two counts, taken before and after: live
 * patchers and live objects of the counted class. startOldTextLayers sets the class pointers, so
 * it has to run before the helpers that make objects.
 */
#include "oldtexttest.h"

#include <filesystem>

#include "box/jbox.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcherrecord.h"
#include "toolkit/fonttables.h"

namespace zovtest {

namespace {

struct OldThing {
    t_object ob;
    void *out;
};

t_class *g_oldThing = nullptr;
// Raised after a successful allocation and lowered by the free method, so a failed allocation
// leaves it even.
long g_liveOldThings = 0;

void *oldThingNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<OldThing *>(object_alloc(g_oldThing));
    if (x) {
        x->out = outlet_new(x, nullptr);
        ++g_liveOldThings;
    }
    return x;
}

void oldThingFree(OldThing *) { --g_liveOldThings; }

void oldThingInt(OldThing *x, long n) { outlet_int(static_cast<t_outlet *>(x->out), n); }

struct Receiver {
    t_object ob;
    bool *heard;
};

t_class *g_receiver = nullptr;

void receiverAnything(Receiver *x, t_symbol *s, long, t_atom *)
{
    if (x->heard && s == gensym("quit"))
        *x->heard = true;
}

} // namespace

void OldTextTest::SetUpTestSuite() { startOldTextLayers(); }

void startOldTextLayers()
{
    startPatcherLayers();
    fontinfo_init();
    // The class pointer doubles as the done flag, so a second suite in the same process does not
    // register the classes again.
    if (!g_oldThing) {
        g_oldThing = class_new("oldthing", zov::asMethod(&oldThingNew), zov::asMethod(&oldThingFree), sizeof(OldThing), nullptr,
                               ATOM_VARLIST, 0);
        class_addmethod(g_oldThing, zov::asMethod(&oldThingInt), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_oldThing);
        g_receiver = class_new("oldtextreceiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        class_addmethod(g_receiver, zov::asMethod(&receiverAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), g_receiver);
    }
}

std::vector<t_object *> boxesOf(t_jpatcher *p)
{
    std::vector<t_object *> boxes;
    for (long i = 0, n = linklist_getsize(p->boxes); i < n; ++i)
        boxes.push_back(static_cast<t_object *>(linklist_getindex(p->boxes, i)));
    return boxes;
}

std::string boxText(t_object *box)
{
    auto *b = reinterpret_cast<t_jbox *>(box);
    if (!b->b_binbuf || b->b_binbuf->a_argc == 0)
        return {};
    long size = 0;
    char *text = nullptr;
    // With a null text and a size of 0 the call allocates the string itself, so it is released
    // below once copied.
    atom_gettext(b->b_binbuf->a_argc, b->b_binbuf->a_argv, &size, &text, 0);
    std::string s = text ? text : "";
    sysmem_freeptr(text);
    return s;
}

void pasteText(t_jpatcher *p, const std::string &text, bool pasting)
{
    t_binbuf *b = binbuf_new();
    // binbuf_text wants a pointer to writable characters, which the const argument cannot give.
    std::string copy = text;
    char *chars = copy.data();
    binbuf_text(b, &chars, static_cast<long>(copy.size()));
    jpatcher_pastefrombinbuf(p, b, pasting ? 1 : 0);
    freeobject(reinterpret_cast<t_object *>(b));
}

short folderPath(const std::string &folder)
{
    short path = 0;
    char name[512] = {0};
    // The closing slash makes the last part read as a folder, not as the name of a file in its
    // parent.
    const std::string absolute = std::filesystem::absolute(folder).string() + "/";
    path_frompathname(absolute.c_str(), &path, name);
    return path;
}

void *loadFile(const std::string &folder, const std::string &name)
{
    return fileload(name.c_str(), folderPath(folder));
}

long livePatchers() { return zov::patcher::livePatcherCount(); }
long liveOldThings() { return g_liveOldThings; }

void exerciseOldText(const std::string &bytes)
{
    const long before = livePatchers(), thingsBefore = liveOldThings();
    t_binbuf *b = binbuf_new();
    std::string copy = bytes;
    char *chars = copy.data();
    // The call hands back the earlier setting, which is restored right after the read so that
    // later parsing is not left in the old mode.
    const long previous = cmdlex_setoldreadatom(1);
    binbuf_text(b, &chars, static_cast<long>(copy.size()));
    cmdlex_setoldreadatom(previous);
    t_jpatcher *target = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    jpatcher_pastefrombinbuf(target, b, 1);
    EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    t_handle h = sysmem_newhandle(0);
    jpatcher_savetohandle(target, h);
    sysmem_freehandle(h);
    object_free(target);
    auto *made = static_cast<t_object *>(zov::patcher::evaluateOldText(b, 0, nullptr, true));
    if (made && jpatcher_is_patcher(made)) {
        t_handle saved = sysmem_newhandle(0);
        jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(made), saved);
        sysmem_freehandle(saved);
        object_free(made);
    } else if (made) {
        object_free(made); // the evaluation's result is the caller's, whatever it is
    }
    // Evaluation may leave these bound to an object freed just above; clearing them keeps the next
    // input from starting with a dead pointer.
    gensym("#P")->s_thing = nullptr;
    gensym("#B")->s_thing = nullptr;
    freeobject(reinterpret_cast<t_object *>(b));
    zovtest::runQueues();
    EXPECT_EQ(livePatchers(), before) << "a patcher of the text outlived it";
    EXPECT_EQ(liveOldThings(), thingsBefore) << "an object of the text outlived it";
}

// Members initialize in declared order, so s_ is set before previous_ reads its binding. The flag
// is kept by address and has to outlive this object.
ScopedReceiver::ScopedReceiver(const char *name, bool *heard)
    : s_(gensym(name)), previous_(s_->s_thing),
      receiver_(static_cast<t_object *>(object_alloc(g_receiver)))
{
    reinterpret_cast<Receiver *>(receiver_)->heard = heard;
    s_->s_thing = receiver_;
}

ScopedReceiver::~ScopedReceiver()
{
    // Rebinding comes first, so the symbol does not point at a freed receiver.
    s_->s_thing = previous_;
    object_free(receiver_);
}

} // namespace zovtest

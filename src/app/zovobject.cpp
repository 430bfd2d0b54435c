/* m_obj_init makes the class, its attributes, the "undocumented" method attribute and the
   message table later layers fill; "vorlendummy" stands for the video extension's names. */

#include "app/zovobject.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "app/applicationpreferences.h"
#include "app/zovdevicemessages.h"
#include "app/quit.h"
#include "app/fontpanelwindow.h"
#include "app/startup.h"
#include "app/sysabout.h"
#include "app/uistandins.h"
#include "files/patcherload.h"
#include "files/signedtext.h"
#include "app/zovcommandmessages.h"
#include "app/zovdocmessages.h"
#include "app/zovfilemessages.h"
#include "app/zovpatchermessages.h"
#include "app/zovquerymessages.h"
#include "app/zovsettingmessages.h"
#include "app/zovsupportmessages.h"
#include "app/zovtimingmessages.h"
#include "collectives/collective.h"
#include "kernel/appservices.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/dll.h"
#include "kernel/hashtab.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/deferred.h"

namespace zov::app {

namespace {

// Set by zov_initclass once the class is registered. It stays null when class_new fails, and
// zov_new then answers null.
t_class *g_zovClass = nullptr;
// Null until makeVorlenClass succeeds; without it vorlendummy_new cannot make a placeholder.
t_class *g_vorlenClass = nullptr;
// The one application object. m_obj_init also reads it as the sign that start-up has already been
// done.
t_object *g_zov = nullptr;

using zov::sym;

/* Messages. */

void *deferredQuit(void *, t_symbol *, short, t_atom *)
{
    zov_doquit();
    return nullptr;
}

t_zov_err zov_quitmessage(t_zov_app *x, t_symbol *, long, t_atom *)
{
    // Quitting runs later from the low-priority queue, so the message that asked for it returns to
    // its sender before zov_doquit begins.
    defer_low(x, zov::asMethod(&deferredQuit), nullptr, 0, nullptr);
    return ZOV_ERR_NONE;
}

t_zov_err zov_seteventinterval(t_zov_app *x, t_atom_long interval)
{
    // An interval below 1 is ignored without an error: 0 leaves the earlier value in place. The
    // value goes through the attribute call rather than straight into the field, so it takes the
    // same path as any other change of "eventinterval".
    if (interval >= 1)
        object_attr_setlong(x, sym("eventinterval"), interval);
    return ZOV_ERR_NONE;
}

t_zov_err zov_geteventinterval(t_zov_app *x, t_symbol *receiver)
{
    replyInt(receiver, x->z_eventinterval);
    return ZOV_ERR_NONE;
}

t_zov_err zov_safemode(t_zov_app *, t_atom_long on)
{
    setSafeMode(on != 0);
    return ZOV_ERR_NONE;
}

/* The address the newer-version warning names. */
constexpr const char *kProductSite = "https://zov.ostrand.example/downloads";

/* Native: the device loader asks with the major version a file was saved by. Answers 0 to
   every version, after five warning lines when that major is newer than this program's. */
t_atom_long zov_checkpatcherversion(t_zov_app *, t_atom_long major)
{
    const long version = zovversion();
    // The version packs one number into each four bits: 0x812 gives major 8, minor 1 and last part
    // 2. The mask means a major number above 15 cannot be represented.
    const long own = (version >> 8) & 0xF;
    // Only the major numbers are compared. When this program is 8, a file from 7 or 8 passes
    // silently and one from 9 brings the warning.
    if (own >= major)
        return 0;
    post("You are opening a patcher or device created with Zov %ld in an older", static_cast<long>(major));
    post("version of the software (%ld.%ld.%ld). It's possible that everything", own, (version >> 4) & 0xF,
         version & 0xF);
    post("will work just fine, but please be aware that some functionality");
    post("may not be backward-compatible. The newest version of the software");
    post("is available from %s", kProductSite);
    return 0;
}

/* Switches the collective reader's directory dump. */
t_zov_err zov_dumpxpcolls(t_zov_app *, t_atom_long on)
{
    xpcoll_setdebug(on);
    return ZOV_ERR_NONE;
}

/* Native only: the key always comes from the calling code. */
t_zov_err zov_dictionarytosignedtext(t_zov_app *, const char *keytext, t_dictionary *d, t_handle handle)
{
    return jcrypto_dictionarytosignedtext(keytext, d, handle);
}

t_zov_err zov_signedtexttodictionary(t_zov_app *, const char *keytext, const char *text, long length,
                                     t_dictionary **d)
{
    return jcrypto_signedtexttodictionary(keytext, text, length, d);
}

/* Menu commands aimed at the application: each names its window or dialog, opened after the
   menu has closed. */
void openLater() { menuload(); }

t_zov_err zov_open(t_zov_app *, t_symbol *, long, t_atom *)
{
    // The work is queued with no object, since openLater needs nothing from the application
    // object.
    defer_low(nullptr, zov::asMethod(&openLater), nullptr, 0, nullptr);
    return ZOV_ERR_NONE;
}

t_zov_err zov_about(t_zov_app *, t_symbol *, long, t_atom *)
{
    // Called at once, unlike zov_open, which queues its work.
    sysabout_show();
    return ZOV_ERR_NONE;
}

t_zov_err zov_zovwindow(t_zov_app *, t_symbol *, long, t_atom *)
{
    post_shownew();
    return ZOV_ERR_NONE;
}

/* The table of messages, in registration order. */
const ZovMessage zovMessages[] = {
    {"seteventinterval", zov::asMethod(&zov_seteventinterval), {ATOM_LONG}},
    {"geteventinterval", zov::asMethod(&zov_geteventinterval), {ATOM_SYMBOL}},
    {"quit", zov::asMethod(&zov_quitmessage), {ATOM_VARLIST}},
    {"size", zov::asMethod(&zov_symcount), {}},
    {"usecontext", zov::asMethod(&zov_usecontext), {ATOM_LONG}},
    {"safemode", zov::asMethod(&zov_safemode), {ATOM_LONG}},
    {"dictionarytosignedtext", zov::asMethod(&zov_dictionarytosignedtext), {ATOM_NOTCALLABLE}},
    {"signedtexttodictionary", zov::asMethod(&zov_signedtexttodictionary), {ATOM_NOTCALLABLE}},
    {"checkpatcherversion", zov::asMethod(&zov_checkpatcherversion), {ATOM_NOTCALLABLE}},
    {"setdialogpath", zov::asMethod(&zov_setdialogpath), {ATOM_VARLIST}},
    {"objectfile", zov::asMethod(&zov_objectfile), {ATOM_VARLIST}},
    {"refreshmenu", zov::asMethod(&zov_refreshmenu), {ATOM_SYMBOL}},
    {"setdlgtofilepath", zov::asMethod(&zov_setdlgtofilepath), {ATOM_LONG}},
    {"getsetdlgtofilepath", zov::asMethod(&zov_getsetdlgtofilepath), {ATOM_SYMBOL}},
    {"testing_dialogsuppress", zov::asMethod(&zov_testing_dialogsuppress), {ATOM_LONG}},
    {"fontmap", zov::asMethod(&zov_fontmap), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"genericfontmap", zov::asMethod(&zov_genericfontmap), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"savefontmap", zov::asMethod(&zov_savefontmap), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"genericsavefontmap", zov::asMethod(&zov_genericsavefontmap), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"dumpxpcolls", zov::asMethod(&zov_dumpxpcolls), {ATOM_LONG}},
    {"open", zov::asMethod(&zov_open), {ATOM_VARLIST}},
    {"jopen", zov::asMethod(&zov_open), {ATOM_VARLIST}},
    {"about", zov::asMethod(&zov_about), {ATOM_VARLIST}},
    {"zovwindow", zov::asMethod(&zov_zovwindow), {ATOM_VARLIST}},
    {"showfontpanel", zov::asMethod(&zov::app::zov_showfontpanel), {ATOM_VARLIST}},
    {"hidefontpanel", zov::asMethod(&zov::app::zov_hidefontpanel), {ATOM_VARLIST}},
};

/* Messages registered after the sticky "undocumented" is cleared, "installvideoengine" last. */
constexpr std::string_view withoutUndocumented[] = {
    "dspstatus", "sendtonamed", "copysupportinfotoclipboard", "testing_dialogsuppress", "snippet_edit",
    "snippet_open", "snippet_copy", "snippet_duplicate", "snippet_delete", "addfiletosearchpath",
    "removefilefromsearchpath", "zovpat_to_zovsnip", "setcolor", "installvideoengine"};

/* Messages whose "undocumented" reads 0. */
constexpr std::string_view documented[] = {
    "debug", "size", "preempt", "checkpreempt", "pupdate", "quit", "clean", "interval", "sendinterval",
    "getversion", "hidemenubar", "showmenubar", "zovinwmenu", "paths", "externs", "dumppathcache", "refresh",
    "sendapppath", "seteventinterval", "geteventinterval", "setslop", "getslop", "setpollthrottle",
    "getpollthrottle", "setqueuethrottle", "getqueuethrottle", "setsysqelemthrottle", "getsysqelemthrottle",
    "objectfile", "fileformat", "midi", "system", "getsystem", "getarch", "runtime", "getruntime", "notypeinfo",
    "launchbrowser", "htmlref", "refreshrate", "getrefreshrate", "enablerefresh", "getenablerefresh",
    "setdefaultpatcherwidth", "getdefaultpatcherwidth", "setdefaultpatcherheight", "getdefaultpatcherheight",
    "hidecursor", "showcursor", "openfile", "closefile", "buildcollective", "fixwidthratio", "getfixwidthratio",
    "enablepathcache", "getenablepathcache"};

/* Messages given "undocumented" 1 explicitly, beside the sticky value. */
constexpr std::string_view explicitlyUndocumented[] = {
    "lockoverdrive", "unlockoverdrive", "printproperty", "newobj_border", "makeazvd", "startzovserver",
    "stopzovserver", "handleremotesend", "refgen", "ref_generate", "openrefbar"};

// Compares the characters, not the pointers, so a row's name matches wherever its text is stored.
// The search is linear, which suits short lists read while the class is being built.
template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view name)
{
    for (std::string_view entry : list) {
        if (entry == name)
            return true;
    }
    return false;
}

// A row may name fewer than seven argument types. The slots left out are zero and end the list
// early; the closing 0 ends it when all seven are used.
void addMessage(t_class *c, const ZovMessage &m)
{
    class_addmethod(c, m.handler, m.name, m.types[0], m.types[1], m.types[2], m.types[3], m.types[4], m.types[5],
                    m.types[6], 0);
}

/* Before registration the method records are in the class's "methods" table. */
void markUndocumented(t_class *c, const char *name, t_atom_long value)
{
    auto *methods = static_cast<t_hashtab *>(class_extra_lookup(c, sym("methods")));
    t_object *mo = nullptr;
    // A name without a method record is passed over silently, so this must follow addMessage for
    // the same name and come before class_register.
    if (methods && hashtab_lookup(methods, sym(name), &mo) == ZOV_ERR_NONE && mo)
        object_attr_setlong(mo, sym("undocumented"), value);
}

// Read once, when addMessages collects the families. Rows set after the class is built change
// nothing.
ZovMessageRows g_menuRows{nullptr, 0}; /* set before start-up */

/* The earlier layers' rows first, then each family in its order, the menu layer's last. */
std::vector<ZovMessageRows> messageFamilies()
{
    // Each entry holds only a pointer and a count, so the row tables themselves must stay in place
    // while addMessages walks them.
    return {{zovMessages, std::size(zovMessages)}, zovTimingRows(), zovQueryRows(), zovSettingRows(), zovPatcherRows(), zovDocRows(), zovSupportRows(), zovCommandRows(), zovDeviceRows(), g_menuRows};
}

// Registers the rows in two passes. The first adds most messages under a sticky "undocumented"
// value and corrects it where a list says so; the second adds the withoutUndocumented names once
// the sticky value is gone.
void addMessages(t_class *c)
{
    const std::vector<ZovMessageRows> families = messageFamilies();
    t_object *sticky = attribute_new_parse("undocumented", sym("long"), 0, "1");
    // From here until the clear below, each method added to the class receives "undocumented" 1 by
    // itself.
    class_sticky(c, sym("sticky_method"), sym("undocumented"), sticky);
    for (const ZovMessageRows &family : families) {
        for (const ZovMessage &m : std::span(family.rows, family.count)) {
            if (listed(withoutUndocumented, m.name))
                continue;
            addMessage(c, m);
            // The record already reads 1 from the sticky value, so "quit" is turned back to 0
            // here, while "safemode", which is in neither list, keeps its 1. The documented list
            // is asked first and would win if a name stood in both.
            if (listed(documented, m.name))
                markUndocumented(c, m.name, 0);
            else if (listed(explicitlyUndocumented, m.name))
                markUndocumented(c, m.name, 1);
        }
    }
    // This must come before the second pass, or the messages added there would inherit the
    // attribute too.
    class_sticky_clear(c, sym("sticky_method"), nullptr);
    // The names form the outer loop, so the order of the list decides the order of registration,
    // not the order of the families. "testing_dialogsuppress" has its row in zovMessages but is
    // added here, after any "dspstatus". A listed name that has no row adds nothing.
    for (std::string_view name : withoutUndocumented) {
        for (const ZovMessageRows &family : families) {
            for (const ZovMessage &m : std::span(family.rows, family.count)) {
                if (name == m.name)
                    addMessage(c, m);
            }
        }
    }
}

// Marks attributes that messages from a patcher may not set, while C code still can.
enum : long { notByPatchers = ATTR_SET_OPAQUE_USER };

// One attribute of the application object. The type name must agree with the C type of the field
// at the offset, because the attribute code reads and writes the object's memory there directly.
struct ZovAttribute {
    const char *name;
    const char *type;
    long flags;
    std::size_t offset;
    int size; /* values of a fixed array; 0 for one value */
    // Null when the attribute gets no "default" of its own.
    const char *defaultText;
};

// The default text only describes the attribute to its readers. The fields' first values are
// written by zov_new, so a row without a default, such as "eventinterval", still starts with a
// definite value.
const ZovAttribute zovAttributes[] = {
    {"activewindow", "object", notByPatchers, offsetof(t_zov_app, z_activewindow), 0, nullptr},
    {"activenonfloatingwindow", "object", notByPatchers, offsetof(t_zov_app, z_activenonfloatingwindow), 0, nullptr},
    {"fontpanelfontname", "symbol", notByPatchers, offsetof(t_zov_app, z_fontpanelfontname), 0, "Arial"},
    {"fontpanelfontsize", "float32", notByPatchers, offsetof(t_zov_app, z_fontpanelfontsize), 0, "12"},
    {"fontpanelfontface", "char", notByPatchers, offsetof(t_zov_app, z_fontpanelfontface), 0, "0"},
    {"fontpanelfontcolor", "float64", notByPatchers, offsetof(t_zov_app, z_fontpanelfontcolor), 4, "0. 0. 0. 1."},
    {"quitting", "char", notByPatchers, offsetof(t_zov_app, z_quitting), 0, "0"},
    {"eventinterval", "long", 0, offsetof(t_zov_app, z_eventinterval), 0, nullptr},
    {"mixerlatency", "float64", 0, offsetof(t_zov_app, z_mixerlatency), 0, nullptr},
    {"mixerramptime", "float64", 0, offsetof(t_zov_app, z_mixerramptime), 0, nullptr},
    {"mixerparallel", "char", 0, offsetof(t_zov_app, z_mixerparallel), 0, nullptr},
    {"mixerasyncmode", "char", 0, offsetof(t_zov_app, z_mixerasyncmode), 0, nullptr},
    {"mixergbitmode", "char", 0, offsetof(t_zov_app, z_mixergbitmode), 0, nullptr},
    {"openzovzip", "char", 0, offsetof(t_zov_app, z_openzovzip), 0, nullptr},
    {"scrollbarmode", "char", 0, offsetof(t_zov_app, z_scrollbarmode), 0, nullptr},
    {"zovurlproxy", "symbol", 0, offsetof(t_zov_app, z_zovurlproxy), 0, nullptr},
    {"isruntime", "char", 0, offsetof(t_zov_app, z_isruntime), 0, nullptr},
    {"islib", "char", 0, offsetof(t_zov_app, z_islib), 0, nullptr},
    {"locked", "long", 0, offsetof(t_zov_app, z_locked), 0, nullptr},
};

void addAttributes(t_class *c)
{
    for (const ZovAttribute &a : zovAttributes) {
        method setter = nullptr;
        // Only "activewindow" has its own setter; the other rows pass null and use the standard
        // one.
        if (std::strcmp(a.name, "activewindow") == 0)
            setter = zov::asMethod(&zov_attr_setactivewindow);
        // A nonzero size makes a fixed array: "fontpanelfontcolor" covers four doubles from its
        // offset. The 0 before the offset says that no field of the object holds a count.
        t_object *attr = a.size ? attr_offset_array_new(a.name, sym(a.type), a.size, a.flags, nullptr, setter, 0,
                                                        static_cast<long>(a.offset))
                                : attr_offset_new(a.name, sym(a.type), a.flags, nullptr, setter,
                                                  static_cast<long>(a.offset));
        class_addattr(c, attr);
        // These calls find the attribute by name, so they must come after class_addattr.
        class_attr_addattr_parse(c, a.name, "invisible", sym("long"), 0, "1");
        // Treats every array as a colour, which holds while the four-value font colour is the only
        // array row.
        if (a.size)
            class_attr_addattr_parse(c, a.name, "paint", sym("long"), 0, "1");
        if (a.defaultText)
            class_attr_addattr_parse(c, a.name, "default", sym(a.type), 0, a.defaultText);
    }
}

void makeVorlenClass()
{
    t_class *c = class_new("vorlendummy", zov::asMethod(&vorlendummy_new), nullptr, sizeof(t_vorlendummy), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    // The class has no other method, so each message sent to the placeholder arrives here with its
    // own selector.
    class_addmethod(c, zov::asMethod(&vorlendummy_anything), "anything", ATOM_VARLIST, 0);
    class_register(sym("nobox"), c);
    g_vorlenClass = c;
}

/* Until external loading installs its lookup, the loader is never found and the placeholder
   drops its messages, as on a machine without the extension. */
std::atomic<VideoLoaderLookup> g_videoLoaderLookup{nullptr};

bool videoLoaderFound()
{
    // The acquire load pairs with the release store in setVideoLoaderLookup, so whatever the
    // installing thread wrote before storing the function is visible when it is called here.
    VideoLoaderLookup lookup = g_videoLoaderLookup.load(std::memory_order_acquire);
    return lookup && lookup();
}

} // namespace

// Null until m_obj_init has made the object.
t_object *zovObject() { return g_zov; }

// Must be called before zov_initclass, and the rows must outlive that call, because only the
// pointer and count are kept.
void setMenuRows(ZovMessageRows rows) { g_menuRows = rows; }

t_object *zovReceiver(t_symbol *name)
{
    if (!name || !name->s_thing)
        return nullptr;
    auto *thing = static_cast<t_object *>(name->s_thing);
    // A bound pointer need not be a live object: m_obj_init binds "g_zov_newest" to the address of
    // a variable. Such a pointer, or one to an object already freed, must not reach typedmess.
    return live_object_contains(thing) ? thing : nullptr;
}

// A name that leads to no live object drops the reply silently. The count is narrowed to short, so
// argc must stay within 32767.
void replyMessage(t_symbol *receiver, t_symbol *selector, long argc, t_atom *argv)
{
    if (t_object *to = zovReceiver(receiver))
        typedmess(to, selector, static_cast<short>(argc), argv);
}

void replyInt(t_symbol *receiver, t_atom_long value)
{
    // The atom lives on this stack frame, so a receiver that wants the value after the message
    // returns must copy it.
    t_atom a;
    atom_setlong(&a, value);
    replyMessage(receiver, sym("int"), 1, &a);
}

void replyFloat(t_symbol *receiver, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    replyMessage(receiver, sym("float"), 1, &a);
}
void setVideoLoaderLookup(VideoLoaderLookup lookup) { g_videoLoaderLookup.store(lookup, std::memory_order_release); }
t_class *zovClass() { return g_zovClass; }

} // namespace zov::app

using namespace zov::app;

extern "C" {

void m_obj_init(void)
{
    // A second call does nothing. If zov_new failed the first time, g_zov is still null and a
    // later call tries again.
    if (g_zov)
        return;
    zov::objectmaker_init();
    // The class must exist before zov_new, which answers null without it.
    zov_initclass();
    g_zov = static_cast<t_object *>(zov_new());
    if (!g_zov)
        return;
    // Binding the name is what lets a message addressed to "zov" find the object.
    sym("zov")->s_thing = g_zov;
    object_register(sym("nobox"), symbol_unique(), g_zov);
    // The symbol carries the variable's address, cast only to fit s_thing. Code that reads it must
    // cast it back and never send it a message.
    sym("g_zov_newest")->s_thing = reinterpret_cast<t_object *>(&g_zov_newest);
    preferences_defaults();
    dll_initclass();
    // An object already bound to "vorlen" is left alone, and "vor" with it. Otherwise both names
    // share a single placeholder, or both stay null when none could be made.
    if (!sym("vorlen")->s_thing) {
        void *placeholder = vorlendummy_new();
        sym("vorlen")->s_thing = static_cast<t_object *>(placeholder);
        sym("vor")->s_thing = static_cast<t_object *>(placeholder);
    }
}

void zov_initclass(void)
{
    // Makes the class once. After a failed class_new the global is still null, so another call
    // starts over.
    if (g_zovClass)
        return;
    t_class *c = class_new("zov", zov::asMethod(&zov_new), nullptr, sizeof(t_zov_app), nullptr, ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    // Messages go in before class_register because markUndocumented looks for their records in the
    // "methods" table, which holds them only until then.
    addMessages(c);
    addAttributes(c);
    preferences_zovclass(c); /* with "overdrive" in its place among the rows */
    class_register(sym("nobox"), c);
    g_zovClass = c;
    makeVorlenClass();
    zov_initsupportinfo();
}

void *zov_new(void)
{
    // Every field is set by hand below, so a new field in t_zov_app needs its own line here.
    if (!g_zovClass)
        return nullptr;
    auto *x = static_cast<t_zov_app *>(object_alloc(g_zovClass));
    if (!x)
        return nullptr;
    x->z_activewindow = nullptr;
    x->z_activenonfloatingwindow = nullptr;
    // Within the range zov_seteventinterval accepts, which starts at 1.
    x->z_eventinterval = 2;
    x->z_fontpanelfontname = nullptr;
    x->z_fontpanelfontsize = 0;
    x->z_mixerlatency = 30.0;
    x->z_mixerramptime = 10.0;
    for (double &channel : x->z_fontpanelfontcolor)
        channel = 0;
    x->z_locked = 1;
    x->z_fontpanelfontface = 0;
    x->z_mixerparallel = 0;
    x->z_mixerasyncmode = 0;
    x->z_mixergbitmode = 0;
    x->z_openzovzip = 1;
    x->z_scrollbarmode = 0; // the "Show Scroll Bars" preference's default: overlay scroll bars
    x->z_quitting = 0;
    x->z_isruntime = 1;
    x->z_islib = 0;
    // The empty symbol rather than null, so a reader can take its text without a null test.
    x->z_zovurlproxy = gensym("");
    return x;
}

t_zov_err zov_attr_setactivewindow(t_zov_app *x, void *, long argc, t_atom *argv)
{
    // An empty message clears the active window. Only the pointer is stored and nothing is
    // retained, so the window must be cleared or replaced here before it is freed.
    x->z_activewindow = argc > 0 && argv ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    return ZOV_ERR_NONE;
}

void *vorlendummy_new(void)
{
    auto *bound = static_cast<t_object *>(sym("vorlen")->s_thing);
    // While "vorlen" is bound to a live object, that object is answered instead of a new one. It
    // may be the extension's own object rather than a placeholder, so callers must not assume its
    // type or that they own it. In m_obj_init the name is still unbound, so the first call goes on
    // to allocate.
    if (bound && zov::live_object_contains(bound))
        return bound;
    if (!g_vorlenClass)
        return nullptr;
    auto *x = static_cast<t_vorlendummy *>(object_alloc(g_vorlenClass));
    if (x)
        x->v_loaded = 0;
    return x;
}

// Stands in for the video extension until it is needed. The first message that arrives while the
// loader can be found starts the extension and is passed on to it; later messages are only
// forwarded.
void vorlendummy_anything(t_vorlendummy *x, t_symbol *s, long argc, t_atom *argv)
{
    auto *bound = static_cast<t_object *>(sym("vorlen")->s_thing);
    if (x->v_loaded) {
        // The binding is read anew for each message, since the object behind the name can change
        // or go away. Leaving out the placeholder itself matters: forwarding to it would call this
        // method again without end.
        if (bound && bound != &x->v_ob && zov::live_object_contains(bound))
            typedmess(bound, s, static_cast<short>(argc), argv);
        return;
    }
    // The message is dropped but v_loaded stays 0, so the next one asks again and a loader that
    // appears later is still used.
    if (!videoLoaderFound())
        return;
    // Making this object is expected to load the extension, which then binds its own object to
    // "vorlen". That is why the binding is read again on the next line.
    auto *loader = static_cast<t_object *>(newinstance(sym("vor.matrix"), 0, nullptr));
    bound = static_cast<t_object *>(sym("vorlen")->s_thing);
    // If the name is empty or still leads to this placeholder, nothing took over. v_loaded stays
    // 0, so each later message tries again and posts the line again.
    if (!loader || !bound || bound == &x->v_ob) {
        post("vorlendummy: could not initialize Vorlen");
    } else {
        typedmess(bound, s, static_cast<short>(argc), argv);
        x->v_loaded = 1;
    }
    // The matrix was needed only to start the loading, so it is freed whether or not that worked.
    if (loader)
        object_free(loader);
}

// Starts quitting at once. The "quit" message comes here through defer_low, so code calling this
// directly must be ready for the quit to begin inside its own call.
t_zov_err zov_doquit(void)
{
    wind_quit();
    return ZOV_ERR_NONE;
}

} // extern "C"

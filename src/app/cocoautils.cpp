/*
 * Answers the portable code's platform calls from X key state, the window layer, the file panels
 * and the toolkit's menus. Modifier questions test one bit mask, while key codes go through a
 * table to X keysyms. The two open calls share cocoa_utils_do_openfiledialog, which turns types
 * into suffix patterns and runs the panel; the callers then turn its files into path ids, names
 * and types. The save call goes to jdialog_savefile with its own type list. The one mutable state
 * kept here is the flag that a panel is up, set for as long as a panel call runs. Calls with no
 * counterpart return constants or do nothing.
 */
#include "app/cocoautils.h"

#include <X11/keysym.h>

#include <array>
#include <cstring>
#include <vector>

#include "editing/systemclip.h"
#include "files/fileformats.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "files/uistandins.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "panels/filedialogpanels.h"
#include "panels/filepanel.h"
#include "platform/x11window.h"
#include "toolkit/desktop.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "zov/console.h"
#include "zov/jgraphics.h"
#include "zov/pathnames.h"

namespace x11 = zov::platform::x11;
using zov::window::ZovTopLevelWindow;

namespace {

/* X's modifier and button mask bits (X11/X.h, whose macros would collide with the toolkit's
   names). */
enum : unsigned {
    kCocoaShiftMask = 1u << 0,
    kCocoaLockMask = 1u << 1,
    kCocoaControlMask = 1u << 2,
    // X does not fix what Mod1 and Mod4 carry; reading them as Alt and Super relies on the usual
    // modifier map.
    kCocoaMod1Mask = 1u << 3,
    kCocoaMod4Mask = 1u << 6,
    kCocoaButton1Mask = 1u << 8
};

/* The virtual key codes of the original keyboard layout and the keys that stand for them
   here. The modifiers follow this program's mapping: Command is Ctrl, Option Alt, Control
   Super; the right-hand modifier codes name the right-hand keys only. */
struct CocoaKeyCode {
    long code;
    // Either key counts as the code's key. A second of 0 means there is no other key, as 0 is X's
    // NoSymbol.
    unsigned long first, second;
};
// Searched from the start for an equal code, so the order is free but each code may stand here
// once: a later duplicate would never be reached. Code 55 accepts either Ctrl key, code 54 the
// right one alone. Gaps such as 10 and 52 are codes without a key here.
constexpr CocoaKeyCode kCocoaKeyCodes[] = {
    {0, XK_a, 0}, {1, XK_s, 0}, {2, XK_d, 0}, {3, XK_f, 0}, {4, XK_h, 0}, {5, XK_g, 0},
    {6, XK_z, 0}, {7, XK_x, 0}, {8, XK_c, 0}, {9, XK_v, 0}, {11, XK_b, 0}, {12, XK_q, 0},
    {13, XK_w, 0}, {14, XK_e, 0}, {15, XK_r, 0}, {16, XK_y, 0}, {17, XK_t, 0}, {18, XK_1, 0},
    {19, XK_2, 0}, {20, XK_3, 0}, {21, XK_4, 0}, {22, XK_6, 0}, {23, XK_5, 0}, {24, XK_equal, 0},
    {25, XK_9, 0}, {26, XK_7, 0}, {27, XK_minus, 0}, {28, XK_8, 0}, {29, XK_0, 0},
    {30, XK_bracketright, 0}, {31, XK_o, 0}, {32, XK_u, 0}, {33, XK_bracketleft, 0}, {34, XK_i, 0},
    {35, XK_p, 0}, {36, XK_Return, 0}, {37, XK_l, 0}, {38, XK_j, 0}, {39, XK_apostrophe, 0},
    {40, XK_k, 0}, {41, XK_semicolon, 0}, {42, XK_backslash, 0}, {43, XK_comma, 0},
    {44, XK_slash, 0}, {45, XK_n, 0}, {46, XK_m, 0}, {47, XK_period, 0}, {48, XK_Tab, 0},
    {49, XK_space, 0}, {50, XK_grave, 0}, {51, XK_BackSpace, 0}, {53, XK_Escape, 0},
    {54, XK_Control_R, 0}, {55, XK_Control_L, XK_Control_R}, {56, XK_Shift_L, XK_Shift_R},
    {57, XK_Caps_Lock, 0}, {58, XK_Alt_L, XK_Alt_R}, {59, XK_Super_L, XK_Super_R},
    {60, XK_Shift_R, 0}, {61, XK_Alt_R, 0}, {62, XK_Super_R, 0}, {65, XK_KP_Decimal, 0},
    {67, XK_KP_Multiply, 0}, {69, XK_KP_Add, 0}, {71, XK_Clear, 0}, {75, XK_KP_Divide, 0},
    {76, XK_KP_Enter, 0}, {78, XK_KP_Subtract, 0}, {81, XK_KP_Equal, 0}, {82, XK_KP_0, 0},
    {83, XK_KP_1, 0}, {84, XK_KP_2, 0}, {85, XK_KP_3, 0}, {86, XK_KP_4, 0}, {87, XK_KP_5, 0},
    {88, XK_KP_6, 0}, {89, XK_KP_7, 0}, {91, XK_KP_8, 0}, {92, XK_KP_9, 0}, {96, XK_F5, 0},
    {97, XK_F6, 0}, {98, XK_F7, 0}, {99, XK_F3, 0}, {100, XK_F8, 0}, {101, XK_F9, 0},
    {103, XK_F11, 0}, {105, XK_F13, 0}, {106, XK_F16, 0}, {107, XK_F14, 0}, {109, XK_F10, 0},
    {111, XK_F12, 0}, {113, XK_F15, 0}, {114, XK_Help, XK_Insert}, {115, XK_Home, 0},
    {116, XK_Prior, 0}, {117, XK_Delete, 0}, {118, XK_F4, 0}, {119, XK_End, 0}, {120, XK_F2, 0},
    {121, XK_Next, 0}, {122, XK_F1, 0}, {123, XK_Left, 0}, {124, XK_Right, 0}, {125, XK_Down, 0},
    {126, XK_Up, 0},
};

// Reduces the masked bits to 0 or 1, so callers never see the raw bit, such as 64 for Mod4.
long cocoaHeld(unsigned mask) { return (x11::heldModifiers() & mask) != 0 ? 1 : 0; }

/* Set while one of these panels runs its modal loop (what "editmenustatus" reports). */
bool g_cocoaPanelShowing = false;

// Scope guard for the flag. The member initializer saves the old value before the constructor body
// sets the flag, so a panel opened while another runs puts back true, not false, when it ends.
struct CocoaPanelShowing {
    bool previous = g_cocoaPanelShowing;
    CocoaPanelShowing() { g_cocoaPanelShowing = true; }
    ~CocoaPanelShowing() { g_cocoaPanelShowing = previous; }
};

ZovTopLevelWindow *cocoaWindowOfView(void *view) { return zov::window::topLevelOf(jwind_fromsyswind(view)); }

// The native id is an integer window handle carried in a pointer; it must never be dereferenced.
// An object without a top-level window gives null.
void *cocoaViewOf(t_object *w)
{
    ZovTopLevelWindow *window = zov::window::topLevelOf(w);
    return window ? reinterpret_cast<void *>(window->nativeId()) : nullptr;
}

// Four-character codes are packed with the first character in the highest byte, the same layout
// cocoa_utils_string_to_ostype produces, so the two can be compared directly.
constexpr uint32_t kCocoaText = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';
constexpr uint32_t kCocoaFolder = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

juce::String cocoaTypeName(uint32_t type)
{
    char text[8] = "";
    fileformat_typetostring(type, text);
    // Takes four characters at most, so a type padded with spaces keeps its padding in the name
    // and converts back to the same code.
    return juce::String::fromUTF8(text, 4);
}

/* The type's suffixes as registered ("txt" or ".txt"), each with its dot. */
juce::StringArray cocoaSuffixesOf(uint32_t type)
{
    t_symbol *found[64] = {};
    long n = 0;
    fileformat_typetosuffix(type, found, &n);
    juce::StringArray suffixes;
    // The array holds 64 entries, so the reported count is capped before it is used as an index
    // bound.
    for (long i = 0; i < std::min<long>(n, 64); ++i) {
        // An empty suffix would otherwise become a lone "." and later the pattern "*.".
        if (!found[i] || !found[i]->s_name[0])
            continue;
        const juce::String s = juce::String::fromUTF8(found[i]->s_name);
        suffixes.add(s.startsWithChar('.') ? s : "." + s);
    }
    return suffixes;
}

juce::String cocoaCutAtEnd(const juce::String &text)
{
    // The marker and all that follows it go: "Open<END>x" becomes "Open", and a text without the
    // marker is returned whole.
    const int at = text.indexOfIgnoreCase("<end>");
    return at < 0 ? text : text.substring(0, at);
}

void cocoaCopyMenu(const juce::PopupMenu &from, juce::PopupMenu &to)
{
    // The iterator stays on one level by default, so submenus are reached by the recursion below.
    // Separators and headers are tested first because they take no id and cannot be chosen.
    for (juce::PopupMenu::MenuItemIterator it(from); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.isSeparator) {
            to.addSeparator();
        } else if (item.isSectionHeader) {
            to.addSectionHeader(cocoaCutAtEnd(item.text));
        } else if (item.subMenu) {
            juce::PopupMenu sub;
            cocoaCopyMenu(*item.subMenu, sub);
            // The submenu is built in full before it is moved into its item, and the new item owns
            // it. The item is filled field by field because the short form of addItem takes no
            // submenu.
            juce::PopupMenu::Item copy(cocoaCutAtEnd(item.text));
            copy.itemID = item.itemID;
            copy.isEnabled = item.isEnabled;
            copy.subMenu = std::make_unique<juce::PopupMenu>(std::move(sub));
            to.addItem(std::move(copy));
        } else {
            to.addItem(item.itemID, cocoaCutAtEnd(item.text), item.isEnabled, item.isTicked);
        }
    }
}

/* The chosen item's place among its siblings; -1 when the id is not in this menu or below. */
int cocoaIndexWithin(const juce::PopupMenu &menu, int itemId)
{
    int index = 0;
    // Every entry advances the index, separators and submenu items included. With item 1, a
    // separator and item 5, id 5 gives 2.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++index) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.subMenu) {
            // A hit inside a submenu returns the index counted there, not the submenu's own place.
            // An item that opens a submenu is never matched by its own id, and with duplicate ids
            // the first in depth-first order wins.
            if (int inner = cocoaIndexWithin(*item.subMenu, itemId); inner >= 0)
                return inner;
        } else if (!item.isSeparator && !item.isSectionHeader && item.itemID == itemId) {
            return index;
        }
    }
    return -1;
}

bool cocoaChosenFile(const juce::File &file, short *path, char *name)
{
    // Results go to locals first, so path and name stay untouched when the file cannot be turned
    // into a path id.
    char leaf[MAX_FILENAME_CHARS] = "";
    short id = 0;
    const std::string full = file.getFullPathName().toStdString();
    if (path_frompathname(full.c_str(), &id, leaf) != 0 || id == 0)
        return false;
    *path = id;
    // The copy includes the terminator and no length is passed in, so the caller's buffer must
    // hold MAX_FILENAME_CHARS.
    std::memcpy(name, leaf, std::strlen(leaf) + 1);
    return true;
}

bool cocoaFolderPath(const juce::File &folder, short *path)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(folder.getFullPathName().toStdString(), true, &ref))
        return false;
    *path = path_fromfsref(&ref);
    // A path id of 0 counts as failure, though it has already been stored in the caller's variable
    // by then.
    return *path != 0;
}

} // namespace

namespace zov::app {

std::vector<unsigned long> keysymsOfKeyCode(long code)
{
    for (const CocoaKeyCode &k : kCocoaKeyCodes) {
        if (k.code != code)
            continue;
        std::vector<unsigned long> keys{k.first};
        if (k.second)
            keys.push_back(k.second);
        // The first match ends the search; the result has one or two keysyms, and a caller treats
        // any of them as the key.
        return keys;
    }
    return {};
}

int indexOfItemInItsMenu(const juce::PopupMenu &menu, int itemId) { return cocoaIndexWithin(menu, itemId); }

} // namespace zov::app

extern "C" {

long cocoa_utils_runninglion(void) { return 0; }

void cocoa_utils_setproxyicon(void *, const char *) {}

long cocoa_utils_optiondown(void) { return cocoaHeld(kCocoaMod1Mask); }
long cocoa_utils_shiftdown(void) { return cocoaHeld(kCocoaShiftMask); }
long cocoa_utils_cmddown(void) { return cocoaHeld(kCocoaControlMask); }
long cocoa_utils_alphalockdown(void) { return cocoaHeld(kCocoaLockMask); }
long cocoa_utils_ctrldown(void) { return cocoaHeld(kCocoaMod4Mask); }
long cocoa_utils_leftmousebuttondown(void) { return cocoaHeld(kCocoaButton1Mask); }

long cocoa_utils_keydown(long code)
{
    for (unsigned long keysym : zov::app::keysymsOfKeyCode(code))
        if (x11::keysymDown(keysym))
            return 1;
    return 0;
}

long cocoa_utils_cmdperioddown(void)
{
    // The X server reports keys whichever program has the focus, so without this test Ctrl and
    // period typed into another program would count here.
    if (!juce::Process::isForegroundProcess())
        return 0;
    // 47 is the period key and 55 Command, which the table maps to either Ctrl key.
    return cocoa_utils_keydown(47) && cocoa_utils_keydown(55) ? 1 : 0;
}

void cocoa_utils_zoom(void *view)
{
    if (ZovTopLevelWindow *window = cocoaWindowOfView(view))
        window->setZoomed(!window->isZoomed());
}

void cocoa_utils_miniaturizeall(void)
{
    const long count = jwind_getcount();
    // Windows that are not showing are passed over, so hidden ones are not touched.
    for (long i = 0; i < count; ++i)
        if (ZovTopLevelWindow *window = zov::window::topLevelOf(jwind_getat(i)); window && window->isShowing())
            window->setMinimised(true);
}

void cocoa_utils_showmenubar(long show)
{
    const long count = jwind_getcount();
    // A window without a menu bar component is skipped. Only the component's visibility changes;
    // the menu itself stays attached.
    for (long i = 0; i < count; ++i)
        if (ZovTopLevelWindow *window = zov::window::topLevelOf(jwind_getat(i)))
            if (juce::Component *bar = window->getMenuBarComponent())
                bar->setVisible(show != 0);
}

long cocoa_utils_getscrollbarpreference(void) { return 1; }

/* Without a window there is no cursor of ours to hide (and a headless process no display). */
void cocoa_utils_hidecursor(void)
{
    if (juce::ComponentPeer::getNumPeers() > 0)
        juce::Desktop::getInstance().getMainMouseSource().hideCursor();
}

void cocoa_utils_showcursor(void)
{
    if (juce::ComponentPeer::getNumPeers() > 0)
        juce::Desktop::getInstance().getMainMouseSource().revealCursor();
}

struct _jsurface *cocoa_utils_cgimage_from_file(const char *path)
{
    // juce::File expects a full path, so a relative one is refused before a File is made from it.
    if (!path || !juce::File::isAbsolutePath(juce::String::fromUTF8(path)))
        return nullptr;
    juce::MemoryBlock bytes;
    // An unreadable file and an empty one both end here, so the image decoder is given at least
    // one byte.
    if (!juce::File(juce::String::fromUTF8(path)).loadFileAsData(bytes) || bytes.isEmpty())
        return nullptr;
    return jgraphics_image_surface_create_from_filedata(bytes.getData(), static_cast<unsigned long>(bytes.getSize()));
}

void *cocoa_utils_new_autoreleased_nsview(void) { return nullptr; }
void cocoa_utils_retain(void *) {}
void cocoa_utils_release(void *) {}

long cocoa_utils_pasteboardchangenumber(void) { return static_cast<long>(systemclip_changenumber()); }

void cocoa_utils_editmenustatus(void) { post("menu mode %d", g_cocoaPanelShowing ? 1 : 0); }

long cocoa_utils_savedialog(void *, char *filename, short *path, uint32_t *type, const uint32_t *types, long count,
                            short defaultpath, const char *defaultname)
{
    if (!filename || !path)
        return -1;
    std::vector<uint32_t> offered;
    // Four cases offer no types: no count, no list, a first type of 0, or 'TEXT' alone. 'TEXT'
    // beside other types is offered like the rest.
    const bool none = count < 1 || !types || types[0] == 0 || (count == 1 && types[0] == kCocoaText);
    if (!none)
        offered.assign(types, types + count);
    /* The type whose suffix the default name already has is the one offered first. */
    const juce::String defaultName = juce::String::fromUTF8(defaultname ? defaultname : "");
    const juce::String extension = juce::File::createFileWithoutCheckingPath(defaultName).getFileExtension();
    if (offered.size() > 1 && extension.isNotEmpty()) {
        // Starts at 1 because the first type needs no move. Only the first suffix registered for
        // each type is compared, without dot or letter case, so a default name whose extension is
        // a type's second suffix changes nothing. The swap sends the former first type to the
        // match's old place.
        for (size_t i = 1; i < offered.size(); ++i) {
            if (cocoa_utils_cfbundletype_extension(cocoaTypeName(offered[i])).equalsIgnoreCase(extension.substring(1))) {
                std::swap(offered[0], offered[i]);
                break;
            }
        }
    }
    char name[MAX_FILENAME_CHARS] = "";
    // The buffer starts zeroed and the last byte is never written, so a name that is too long is
    // cut but still terminated.
    std::strncpy(name, defaultName.toRawUTF8(), sizeof name - 1);
    // Goes in as the type to start with and comes back as the user's choice; it matters only when
    // types are offered.
    uint32_t chosen = offered.empty() ? 0 : offered[0];
    // Must live until the dialog returns; its destructor resets the flag on the cancelled path as
    // well.
    const CocoaPanelShowing showing;
    const long result = jdialog_savefile(name, path, &chosen, offered.empty() ? nullptr : offered.data(),
                                         static_cast<long>(offered.size()), defaultpath, nullptr, nullptr, nullptr,
                                         offered.empty() ? 0 : 1);
    if (result != 0)
        return -1;
    // The caller's name is written only after success, so a cancelled dialog leaves it as it was.
    // Its buffer must hold MAX_FILENAME_CHARS.
    std::memcpy(filename, name, std::strlen(name) + 1);
    // With nothing offered the list's first type is handed back, so a lone 'TEXT' comes out as
    // 'TEXT'. With no list either, type is left unwritten.
    if (type) {
        if (!offered.empty())
            *type = chosen;
        else if (types && count > 0)
            *type = types[0];
    }
    return 0;
}

long cocoa_utils_openfiledialog(const char *title, short path, char *filename, short *outpath, uint32_t *type,
                                const uint32_t *types, long count, long folders)
{
    if (!filename || !outpath)
        return 1;
    const auto chosen = cocoa_utils_do_openfiledialog(title, path, types, count, folders ? 2 : 1);
    // A cancelled panel, an empty answer and a file without a path id all give the same 1.
    if (!chosen || chosen->isEmpty() || !cocoaChosenFile(chosen->getReference(0), outpath, filename))
        return 1;
    if (type) {
        *type = 0;
        // A folder has no file format, so its type stays 0.
        if (!chosen->getReference(0).isDirectory())
            fileformat_type(filename, type);
    }
    return 0;
}

long cocoa_utils_openmultiplefiledialog(const char *title, short path, t_linklist **list, long,
                                        const uint32_t *types, long count, long flags)
{
    if (!list)
        return 1;
    *list = nullptr;
    // No value means cancelled and returns 1; a value with no files returns 0 with a null list, so
    // callers must test the list as well as the result.
    const auto chosen = cocoa_utils_do_openfiledialog(title, path, types, count, flags);
    if (!chosen)
        return 1;
    if (chosen->isEmpty())
        return 0;
    t_linklist *records = linklist_new();
    // Makes the list treat its entries as plain memory, to be released with it, which is why the
    // records come from sysmem and are not freed here.
    linklist_flags(records, OBJ_FLAG_MEMORY);
    for (const juce::File &file : *chosen) {
        // The zeroed record matters: for a folder only the path is filled in, so the name stays an
        // empty string.
        auto *record = reinterpret_cast<t_chosenfile *>(sysmem_newptrclear(sizeof(t_chosenfile)));
        if (!record)
            continue;
        /* A folder is its own path id, without a file name. */
        const bool folder = file.isDirectory();
        // An item that cannot be resolved is dropped and the rest are kept, so the list can be
        // shorter than the selection, or even empty, while the call still returns 0.
        if (!(folder ? cocoaFolderPath(file, &record->path) : cocoaChosenFile(file, &record->path, record->name))) {
            sysmem_freeptr(record);
            continue;
        }
        if (folder)
            record->type = kCocoaFolder;
        else
            fileformat_type(record->name, &record->type);
        linklist_append(records, record);
    }
    linklist_readonly(records, 1);
    *list = records;
    return 0;
}

uint32_t cocoa_utils_string_to_ostype(const char *text)
{
    if (!text || !text[0])
        return 0;
    uint32_t code = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once the end is found it stays found, and the short-circuit keeps bytes past the
        // terminator from being read. "ab" gives 0x61622020.
        ended = ended || text[i] == 0;
        // The cast to unsigned char keeps a byte above 127 from sign-extending over the characters
        // already shifted in.
        code = code << 8 | (ended ? uint32_t(' ') : uint32_t(static_cast<unsigned char>(text[i])));
    }
    return code;
}

uint32_t cocoa_utils_cfbundletype_to_ostype(const char *name)
{
    // Only three or four characters can name a type: the code would pad shorter names and cut
    // longer ones, and so could match a type that was not named.
    if (!name || std::strlen(name) < 3 || std::strlen(name) > 4)
        return 0;
    const uint32_t type = cocoa_utils_string_to_ostype(name);
    // A type counts as registered when it has at least one usable suffix.
    return cocoaSuffixesOf(type).isEmpty() ? 0 : type;
}

void cocoa_utils_updatewindowsmenu(void) {}

void *cocoa_utils_nextwindow(void *view)
{
    t_object *w = jwind_fromsyswind(view);
    return w ? cocoaViewOf(jwind_getnext(w)) : nullptr;
}

void *cocoa_utils_prevwindow(void *view)
{
    t_object *w = jwind_fromsyswind(view);
    if (!w)
        return nullptr;
    if (t_object *before = jwind_getprev(w))
        return cocoaViewOf(before);
    // Wraps around only from the front window. Another window without a predecessor gives null, as
    // does an unknown handle.
    return w == jwind_gettopwindow() ? cocoa_utils_bottomwindow() : nullptr;
}

void *cocoa_utils_topwindow(void) { return cocoaViewOf(jwind_gettopwindow()); }

void *cocoa_utils_bottomwindow(void)
{
    t_object *w = jwind_gettopwindow();
    // w trails one step behind next, so when the walk runs off the end it holds the last window;
    // with a single window that is the window itself.
    for (t_object *next = w; next; next = jwind_getnext(next))
        w = next;
    return cocoaViewOf(w);
}

} // extern "C"

void cocoa_utils_typestopatterns(const uint32_t *types, long count, juce::String &text)
{
    juce::StringArray patterns;
    // The null test sits in the loop condition, so a missing list gives an empty text whatever the
    // count.
    for (long i = 0; types && i < count; ++i)
        for (const juce::String &suffix : cocoaSuffixesOf(types[i]))
            patterns.add("*" + suffix);
    text = patterns.joinIntoString(",");
}

juce::StringArray cocoa_utils_patternsfortypes(const uint32_t *types, long count)
{
    juce::String text;
    cocoa_utils_typestopatterns(types, count, text);
    juce::StringArray parts;
    // All separators are first turned into ";" so that one split handles them: "*.a,*.b" gives
    // "*.a" and "*.b".
    parts.addTokens(text.replaceCharacters(",:", ";;"), ";", "");
    parts.trim();
    parts.removeEmptyStrings();
    return parts;
}

std::optional<juce::Array<juce::File>> cocoa_utils_do_openfiledialog(const char *title, short path,
                                                                      const uint32_t *types, long count, long flags)
{
    // Asked before anything is built; a refusal looks the same to the caller as a cancelled panel.
    if (!zov::panels::dialogMayShow("cocoa_utils_do_openfiledialog"))
        return std::nullopt;
    zov::panels::PanelRequest request;
    request.title = juce::String::fromUTF8(title ? title : "");
    // Several (4) wins over the other bits. Folder mode needs 2 without 1, so flags 3 opens files,
    // as do 1 and 0.
    if (flags & 4)
        request.mode = zov::panels::PanelMode::several;
    else if ((flags & 2) && !(flags & 1))
        request.mode = zov::panels::PanelMode::folder;
    else
        request.mode = zov::panels::PanelMode::open;
    if (path != 0) {
        char folder[MAX_PATH_CHARS] = "";
        // A path id that no longer resolves is ignored, and the panel opens without a start
        // folder.
        if (path_topathname(path, "", folder) == 0)
            request.start = juce::File(juce::String::fromUTF8(folder));
    }
    /* The patterns filter as one offered type: the panel shows a file matching any of them. */
    const juce::StringArray patterns = cocoa_utils_patternsfortypes(types, count);
    if (!patterns.isEmpty()) {
        zov::panels::PanelType filter;
        // Reading types[0] is sound here because patterns can be non-empty only when the list
        // exists and has an entry.
        filter.type = types[0];
        for (const juce::String &pattern : patterns)
            filter.suffixes.add(pattern.fromFirstOccurrenceOf("*", false, false));
        filter.name = patterns.joinIntoString(", ");
        request.types.push_back(filter);
    }
    const CocoaPanelShowing showing;
    const zov::panels::PanelAnswer answer = zov::panels::runFilePanel(request);
    if (!answer.chosen)
        return std::nullopt;
    // Only the several mode fills its answer from the list; the other modes give one file, wrapped
    // in an array so that callers handle one shape.
    if (request.mode == zov::panels::PanelMode::several)
        return answer.files;
    juce::Array<juce::File> one;
    one.add(answer.file);
    return one;
}

void cocoa_utils_ostype_to_cfbundletypes(uint32_t type, juce::StringArray &names, long *count)
{
    // Appends to names without clearing it, so count tells what this call added, not the array's
    // size.
    if (type != 0)
        names.add(cocoaTypeName(type));
    if (count)
        *count = type != 0 ? 1 : 0;
}

juce::String cocoa_utils_cfbundletype_extension(const juce::String &name)
{
    const uint32_t type = cocoa_utils_cfbundletype_to_ostype(name.toRawUTF8());
    const juce::StringArray suffixes = type ? cocoaSuffixesOf(type) : juce::StringArray();
    // Every suffix from cocoaSuffixesOf starts with a dot, so dropping one character leaves the
    // bare extension.
    return suffixes.isEmpty() ? juce::String() : suffixes[0].substring(1);
}

std::unique_ptr<juce::PopupMenu> cocoa_utils_convert_juce_to_nsmenu(const juce::PopupMenu &menu)
{
    auto copy = std::make_unique<juce::PopupMenu>();
    cocoaCopyMenu(menu, *copy);
    return copy;
}

void cocoa_utils_popup(const juce::PopupMenu &menu, void *, long, long, long *index, long *command, long)
{
    // Both results are zeroed before any early return, so callers can read them even when no menu
    // was shown.
    if (index)
        *index = 0;
    if (command)
        *command = 0;
    // showMenu runs a modal loop, which belongs on the message thread, and without any window open
    // there is nothing to show it for.
    if (!juce::MessageManager::existsAndIsCurrentThread() || juce::ComponentPeer::getNumPeers() == 0)
        return;
    zov::toolkit::Desktop::setInsideNativePopupMenu(true);
    // showMenu is not const, so it runs on a temporary copy of the caller's menu. It returns 0
    // when the menu is dismissed.
    const int chosen = juce::PopupMenu(menu).showMenu(juce::PopupMenu::Options());
    /* Cleared however the menu ended: a dismissed menu leaves nothing running. */
    zov::toolkit::Desktop::setInsideNativePopupMenu(false);
    if (chosen == 0)
        return;
    if (command)
        *command = chosen;
    // An index of 0 is also the first item's place, so only a nonzero command tells a choice from
    // a dismissal. A missing id is reported as 0, not -1.
    if (index)
        *index = std::max(0, cocoaIndexWithin(menu, chosen));
}

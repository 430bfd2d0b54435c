/* The platform glue the portable code calls by the cocoa_utils_ names: key and mouse state,
   window order, zoom and minimising, the cursor, the menu bar, file panels and their document
   types, pop-up menus made from toolkit menus, images from files and the clipboard's change
   count. On this platform each answers from what stands in for the native service (the X
   server, the window layer, the panels layer, the file-format registry, the toolkit); where
   nothing stands in (proxy icons, the system Windows menu, native views) the call does
   nothing and says so here.

   Declared elsewhere, beside the services they sit on: cocoa_utils_advise (quit.h),
   cocoa_utils_outputdebugstring (kernel/appservices.h), the language pair (translation.h), the
   special folders (files/pathtable.h), cocoa_utils_getfirstweekday (kernel/datetime.h); the text
   dialog and the font panel's calls are the font panel layer's, the colour panel's the colour
   boxes'.

   Main thread only, except the key and mouse questions, which ask the X server on the window
   layer's own connection and are the message thread's too. */
#ifndef ZOV_APP_COCOAUTILS_H
#define ZOV_APP_COCOAUTILS_H

#include <stdint.h>

#include "zov/linklist.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jsurface;

/* 0: nothing here is the old system the video engine's default depends on. */
long cocoa_utils_runninglion(void);
/* Nothing: window frames here show no document icon. */
void cocoa_utils_setproxyicon(void *view, const char *path);

/* Held keys, read from the X server now (not from the event being handled): Option is Alt,
   Command is Ctrl, Control is Super; caps lock answers its lock state. */
long cocoa_utils_optiondown(void);
long cocoa_utils_shiftdown(void);
long cocoa_utils_cmddown(void);
long cocoa_utils_alphalockdown(void);
long cocoa_utils_ctrldown(void);
/* Ctrl and period both down, only while one of the program's windows is active. */
long cocoa_utils_cmdperioddown(void);
/* Whether the key of that virtual key code (the codes of the original keyboard layout: 0 "a",
   36 Return, 49 Space, 55 Command...) is down; 0 for a code the table does not know. */
long cocoa_utils_keydown(long code);
long cocoa_utils_leftmousebuttondown(void);

/* view: a window's native handle (the toolkit peer's, as jwind_fromsyswind takes it). The
   window's zoom toggles, as the zoom button does; nothing for a handle of no window. */
void cocoa_utils_zoom(void *view);
/* Every shown window of the program is minimised. */
void cocoa_utils_miniaturizeall(void);
/* The menu bars of the program's windows shown (nonzero) or hidden. */
void cocoa_utils_showmenubar(long show);
/* 1: scroll bars here are the legacy kind, always shown. */
long cocoa_utils_getscrollbarpreference(void);
void cocoa_utils_hidecursor(void);
void cocoa_utils_showcursor(void);
/* The picture in the file at the full path as a new image surface (the caller destroys it),
   null when it cannot be read. */
struct _jsurface *cocoa_utils_cgimage_from_file(const char *path);
/* Native views do not exist here: null, and retain and release do nothing. */
void *cocoa_utils_new_autoreleased_nsview(void);
void cocoa_utils_retain(void *object);
void cocoa_utils_release(void *object);
/* The clipboard's change count (the system clipboard layer's, which follows the X selection). */
long cocoa_utils_pasteboardchangenumber(void);
/* Posts "menu mode N", N 1 while one of these file panels is up. */
void cocoa_utils_editmenustatus(void);

/* Save panel: 0 with the file name, path id and type when a file was chosen, -1 otherwise. A
   single type 'TEXT' (or none) offers no types, and the list's first type is reported. */
long cocoa_utils_savedialog(void *view, char *filename, short *path, uint32_t *type, const uint32_t *types,
                            long count, short defaultpath, const char *defaultname);
/* Open panel for one file (a folder when folders is nonzero): 0 with the name, path id and
   type, 1 when cancelled or not shown. */
long cocoa_utils_openfiledialog(const char *title, short path, char *filename, short *outpath, uint32_t *type,
                                const uint32_t *types, long count, long folders);
/* Open panel for several items: 0 with a read-only list of t_chosenfile records (the caller
   frees it with object_free, which frees them; null when nothing was chosen), 1 when
   cancelled. flags: 1 files, 2 folders, 4 several. */
long cocoa_utils_openmultiplefiledialog(const char *title, short path, t_linklist **list, long ignored,
                                        const uint32_t *types, long count, long flags);

/* Document types are the file formats: a type's one name is its four characters. The code of
   a name that is a registered type, 0 for others. */
uint32_t cocoa_utils_cfbundletype_to_ostype(const char *name);
/* The first four characters as a big-endian code; three get a space as fourth, fewer are
   padded with spaces too; an empty or null text is 0. */
uint32_t cocoa_utils_string_to_ostype(const char *text);

/* Nothing: there is no system Windows menu (the menu layer builds its own). */
void cocoa_utils_updatewindowsmenu(void);
/* Windows by the window layer's order, front to back, as native handles: the next one back
   (null from the last), the one in front (the last from the first), the front and the back
   one; null without windows or for a handle of no window. */
void *cocoa_utils_nextwindow(void *view);
void *cocoa_utils_prevwindow(void *view);
void *cocoa_utils_topwindow(void);
void *cocoa_utils_bottomwindow(void);

#ifdef __cplusplus
}

#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

/* Every suffix registered for each type as "*" and the suffix, separated by commas. */
void cocoa_utils_typestopatterns(const uint32_t *types, long count, juce::String &text);
/* The patterns of the types, split at ",", ";" and ":", trimmed, empty ones dropped. */
juce::StringArray cocoa_utils_patternsfortypes(const uint32_t *types, long count);
/* The open panel with its title (flags as above; with folders only it makes folders too):
   the chosen items, or nothing when the user cancelled or no panel can show. */
std::optional<juce::Array<juce::File>> cocoa_utils_do_openfiledialog(const char *title, short path,
                                                                      const uint32_t *types, long count,
                                                                      long flags);
/* names gets the type's four characters; count is 1 (0 for type 0). */
void cocoa_utils_ostype_to_cfbundletypes(uint32_t type, juce::StringArray &names, long *count);
/* The first suffix registered for the named type, without its dot; empty when none. */
juce::String cocoa_utils_cfbundletype_extension(const juce::String &name);

/* A copy of the toolkit menu as the pop-up shows it: the same separators, section headers,
   submenus, ids, enabled and ticked states, each text cut before its first "<end>" (any
   letter case). */
std::unique_ptr<juce::PopupMenu> cocoa_utils_convert_juce_to_nsmenu(const juce::PopupMenu &menu);
/* Shows the menu at the mouse (x and y are not used) until the user ends it; index is the
   chosen item's place within its own (sub)menu, separators and headers counted, command its
   id; both 0 when nothing was chosen. The toolkit's native pop-up flag is set meanwhile. */
void cocoa_utils_popup(const juce::PopupMenu &menu, void *view, long x, long y, long *index, long *command,
                       long flag);

namespace zov::app {

/* The virtual key code's X keysyms (left and right where a key has two); empty for a code the
   table does not know. */
std::vector<unsigned long> keysymsOfKeyCode(long code);

/* Where an item id sits in the menu: its index within its own (sub)menu, -1 when absent. */
int indexOfItemInItsMenu(const juce::PopupMenu &menu, int itemId);

} // namespace zov::app

#endif

#endif

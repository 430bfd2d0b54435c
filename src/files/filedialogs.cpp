/* Every dialog checks the suppression switch, refuses other threads (an error line and 1: the
   panels touch the toolkit), takes its one-dialog settings, runs the panel (which holds off
   the scheduler's cancel key around its modal loop) and, with a dialog key, records the folder
   afterwards. A
   cancelled open dialog records the folder it started in (0 for none), marked cancelled, so
   the next dialog of that key starts there again; a cancelled save-as records 0. A panel that
   was not shown (suppressed, or no display) records nothing. */

#include "files/filedialogs.h"

#include <atomic>
#include <mutex>
#include <string>

#include "files/dialogfolders.h"
#include "files/fileformats.h"
#include "files/projectservices.h"
#include "kernel/console.h"
#include "kernel/threads.h"

namespace {

// The first character lands in the highest byte, so "fold" becomes 0x666F6C64. Taking an array of
// exactly five chars (four and the terminator) makes a literal of another length fail to compile,
// and the uint8_t casts keep a negative char from spreading ones over the higher bytes.
constexpr uint32_t fourcc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

constexpr uint32_t kFolderKey = fourcc("fold");
constexpr uint32_t kCompactType = fourcc("zovb");
constexpr uint32_t kTextType = fourcc("TEXT");

// kNotShown is an answer of the panels only: the dialog functions turn it into kCancelled before
// returning, so their callers cannot tell the two apart.
enum : long { kChosen = 0, kCancelled = 1, kNotShown = -1 };

/* The settings the next dialog reads; guarded by g_settingsLock. */
struct Settings {
    // 0 means no key, and then no folder is looked up or recorded.
    uint32_t key = 0;
    // These texts, like autoSuffix, stay in force for later dialogs until they are set again; key,
    // saveStart and selectedType are cleared once a dialog has read them.
    std::string openPrompt, openMessage, savePrompt, saveMessage;
    short saveStart = 0;
    uint32_t selectedType = 0;
    bool autoSuffix = true;
};

// Held only while settings are copied, not while a panel runs: the mutex is not recursive, so a
// setter called from inside the modal loop would otherwise deadlock.
std::mutex g_settingsLock;
Settings g_settings;

std::mutex g_panelsLock; // guards g_panels
zov::files::DialogPanels g_panels;

std::atomic<long> g_suppress{0};
std::atomic<bool> g_toFilePath{true};

/* The switch and the thread: true when the dialog may run. */
bool mayShow(const char *which)
{
    // Tested before the thread, so a suppressed dialog prints no error line whichever thread asks.
    if (g_suppress.load())
        return false;
    if (!systhread_ismainthread()) {
        error("%s: dialogs run on the main thread only", which);
        return false;
    }
    return true;
}

// Reads and clears the key under one lock, so it serves a single open dialog even when the panel
// then turns out not to be shown.
uint32_t takeKey()
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    const uint32_t key = g_settings.key;
    g_settings.key = 0;
    return key;
}

/* The save panel with the one-dialog settings; clearType empties the type output when no
   type is preselected. */
long runSave(char *name, short *path, uint32_t *type, const uint32_t *types, long count, bool clearType)
{
    uint32_t key = 0;
    short start = 0;
    std::string prompt, message;
    bool autoSuffix = true;
    {
        // Copying and clearing happen in one locked step; whatever is set while the panel is up
        // therefore belongs to the next save dialog.
        std::lock_guard<std::mutex> hold(g_settingsLock);
        key = g_settings.key;
        start = g_settings.saveStart;
        // A preselected type overrides the one the caller passed in.
        if (g_settings.selectedType)
            *type = g_settings.selectedType;
        else if (clearType)
            *type = 0;
        prompt = g_settings.savePrompt;
        message = g_settings.saveMessage;
        autoSuffix = g_settings.autoSuffix;
        g_settings.key = 0;
        g_settings.saveStart = 0;
        g_settings.selectedType = 0;
    }
    const auto panels = zov::files::dialogPanels();
    long result = kNotShown;
    if (panels.saveFile)
        result = panels.saveFile(name, path, type, types, count, start, prompt.c_str(), message.c_str(),
                                 autoSuffix ? 1 : 0);
    // Nothing is recorded for the key here, but the key, start folder and selected type are
    // already used up.
    if (result == kNotShown)
        return kCancelled;
    if (key)
        fileutils_savedialogpath(key, result == kChosen ? *path : 0, result == kChosen ? 0 : 1);
    return result == kChosen ? kChosen : kCancelled;
}

} // namespace

extern "C" {

void dialog_setkey(uint32_t key)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.key = key;
}

void open_promptset(const char *text)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    // Null clears the text, as in the other three text setters; std::string must not be assigned a
    // null pointer.
    g_settings.openPrompt = text ? text : "";
}

void open_messageset(const char *text)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.openMessage = text ? text : "";
}

void saveas_promptset(const char *text)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.savePrompt = text ? text : "";
}

void saveas_messageset(const char *text)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.saveMessage = text ? text : "";
}

void saveas_autoextension(char flag)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.autoSuffix = flag != 0;
}

void saveas_setselectedtype(uint32_t type)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.selectedType = type;
}

void saveasdialog_pathset(short path, short force)
{
    // A nonzero force sets the start folder even while the switch is off; without it the call then
    // leaves the earlier value alone.
    if (!force && !g_toFilePath.load())
        return;
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings.saveStart = path;
}

short open_dialog(char *name, short *path, uint32_t *type, uint32_t *types, short count)
{
    if (!name || !path || !type || !mayShow("open_dialog"))
        return kCancelled;
    // Taken only after the checks above, so a refused or suppressed call leaves the key for the
    // next dialog.
    const uint32_t key = takeKey();
    short start = 0;
    if (key)
        fileutils_getdialogpath(key, &start);
    std::string prompt, message;
    {
        std::lock_guard<std::mutex> hold(g_settingsLock);
        prompt = g_settings.openPrompt;
        message = g_settings.openMessage;
    }
    const auto panels = zov::files::dialogPanels();
    long result = kNotShown;
    // A count of 0 or less reaches the panel as -1. This panel takes the message before the
    // prompt, the save panel the reverse; both are plain strings, so the compiler would not notice
    // a swap.
    if (panels.openFile)
        result = panels.openFile(name, path, type, types, count > 0 ? count : -1, start, message.c_str(),
                                 prompt.c_str());
    if (result == kNotShown)
        return kCancelled;
    if (key)
        fileutils_savedialogpath(key, result == kChosen ? *path : start, result == kChosen ? 0 : 1);
    return result == kChosen ? kChosen : kCancelled;
}

short saveasdialog_extended(char *name, short *path, uint32_t *type, uint32_t *types, short count)
{
    // With no types to offer this becomes a plain text save, and *type is left unwritten.
    if (count <= 0)
        return saveas_dialog(name, path, nullptr);
    if (!name || !path || !type || !mayShow("saveasdialog_extended"))
        return kCancelled;
    // A caller may pass the same address for type and types. Clearing the output would then wipe
    // the first entry of the list, so it is cleared only when the two differ.
    return static_cast<short>(runSave(name, path, type, types, count, type != types));
}

short saveas_dialog(char *name, short *path, short *binary)
{
    if (!name || !path || !mayShow("saveas_dialog"))
        return kCancelled;
    // With binary given, both types are offered and its value picks the first selection. Without
    // it, both + 1 with a count of 1 offers text alone.
    const uint32_t both[] = {kCompactType, kTextType};
    uint32_t type = binary && *binary ? kCompactType : kTextType;
    const long result = binary ? runSave(name, path, &type, both, 2, false) : runSave(name, path, &type, both + 1, 1, false);
    // The input is any nonzero value for compact, but the output is 2 or 0: entering with 1 and
    // choosing compact gives 2, choosing text gives 0. On cancel *binary keeps its value.
    if (result == kChosen && binary)
        *binary = type == kCompactType ? 2 : 0;
    return static_cast<short>(result);
}

short getfolder(short *path)
{
    if (!path || !mayShow("getfolder"))
        return kCancelled;
    short start = 0;
    // The fixed key gives folder choice a memory of its own; a key set with dialog_setkey is not
    // used up here and waits for the next open or save dialog.
    fileutils_getdialogpath(kFolderKey, &start);
    const auto panels = zov::files::dialogPanels();
    long result = kNotShown;
    if (panels.chooseFolder)
        result = panels.chooseFolder(path, start);
    if (result == kNotShown)
        return kCancelled;
    // Only a choice is recorded, so cancelling leaves the remembered folder as it was.
    if (result == kChosen)
        fileutils_savedialogpath(kFolderKey, *path, 0);
    return static_cast<short>(result);
}

short getfiletype(const char *name, short path, uint32_t *type)
{
    if (!name || !type)
        return -1;
    // The two callees report success differently, nonzero here and 0 below; both are mapped to 0
    // for success and -1 for failure.
    if (path <= 0)
        return fileformat_filetype(name, path, type, nullptr, 0, 1) ? 0 : -1; // 1 when classified
    return xpcoll_gettype(name, path, nullptr, 0, type) == 0 ? 0 : -1;
}

} // extern "C"

namespace zov::files {

void setDialogPanels(const DialogPanels &panels)
{
    std::lock_guard<std::mutex> hold(g_panelsLock);
    g_panels = panels;
}

// Returns a copy taken under the lock, so the caller runs the panel unlocked and a later
// setDialogPanels cannot change the set it is using.
DialogPanels dialogPanels()
{
    std::lock_guard<std::mutex> hold(g_panelsLock);
    return g_panels;
}

void setDialogSuppress(long value)
{
    g_suppress.store(value);
}

long dialogSuppress()
{
    return g_suppress.load();
}

void setDialogToFilePath(bool on)
{
    g_toFilePath.store(on);
}

bool dialogToFilePath()
{
    return g_toFilePath.load();
}

} // namespace zov::files

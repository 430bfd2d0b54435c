/* Safe mode is Shift+Alt+Super held at launch, or --safemode. Start-up removes LANG and sets
   the locale to en_US.UTF-8 (else C.UTF-8). A step recorder (setStepRecorder) hears every
   start-up and shut-down call. */

#include "app/startup.h"
#include "app/watchpointpreferences.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "app/application.h"
#include "app/audioengine.h"
#include "app/browseruisteps.h"
#include "app/cluetable.h"
#include "app/cluewindow.h"
#include "app/docssteps.h"
#include "app/inspectorsteps.h"
#include "app/parameterwindowsteps.h"
#include "app/projectwindowsteps.h"
#include "app/texteditorsteps.h"
#include "audiohost/editormessages.h"
#include "audiohost/pluginwrapper.h"
#include "app/appswitches.h"
#include "app/consolerows.h"
#include "app/consolewindow.h"
#include "app/fontpanel.h"
#include "app/interface.h"
#include "app/menulayer.h"
#include "app/filepreferences.h"
#include "app/pendingsteps.h"
#include "box/objectdefaults.h"
#include "zov/textdialog.h"
#include "graphics/script/mgraphics.h"
#include "graphics/sketch/sketchstartup.h"
#include "zov/bitwrap.h"
#include "window/jwind.h"
#include "window/magnifier.h"
#include "window/windowstartup.h"
#include "app/keyequivalents.h"
#include "app/translation.h"
#include "web/remote/pathsync.h"
#include "web/remote/server.h"
#include "app/userhistory.h"
#include "app/uistandins.h"
#include "box/boxcolors.h"
#include "box/boxseams.h"
#include "files/pathinternal.h"
#include "files/patcherload.h"
#include "app/preferences.h"
#include "app/quit.h"
#include "app/simpleprefs.h"
#include "app/zovcommandmessages.h"
#include "app/zovobject.h"
#include "app/zovpatchermessages.h"
#include "app/zovquerymessages.h"
#include "midi/midistartup.h"
#include "midi/sysmidi.h"
#include "patcher/dependencies.h"
#include "patcher/patcher.h"
#include "patcher/patcherseams.h"
#include "browser/browserstartup.h"
#include "browser/database.h"
#include "browser/filedatabase.h"
#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "collectives/packages.h"
#include "objects/patcherobjects.h"
#include "objects/dictobj.h"
#include "objects/xmltree.h"
#include "objects/zovpcre.h"
#include "patcher/workspace.h"
#include "projects/project.h"
#include "projects/projectsstartup.h"
#include "data/base64.h"
#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/charset.h"
#include "files/dialogfolders.h"
#include "files/fontmap.h"
#include "files/onecopy.h"
#include "files/prototypes.h"
#include "files/recentfiles.h"
#include "files/startupfolders.h"
#include "toolkit/fonttables.h"
#include "panels/filedialogpanels.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/filesstartup.h"
#include "editing/controller.h"
#include "editing/editingseams.h"
#include "editing/editingstartup.h"
#include "editing/systemclip.h"
#include "files/pathcache.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "graphics/jgraphics.h"
#include "app/keydispatch.h"
#include "view/canvaskeys.h"
#include "view/viewexport.h"
#include "view/popup.h"
#include "view/viewstartup.h"
#include "toolkit/boxes/toolkitboxes.h"
#include "view/viewtoolkit.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/sysinfo.h"
#include "kernel/threads.h"
#include "messaging/messagetrace.h"
#include "messaging/messagingstartup.h"
#include "toolkit/fontservice.h"
#include "messaging/proxy.h"
#include "object/eventcontext.h"
#include "object/globalsymbol.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "parameters/objectparameter.h"
#include "parameters/parameters.h"
#include "objects/objectsseams.h"
#include "objects/operators.h"
#include "patcher/patcher.h"
#include "tasks/tasksstartup.h"
#include "time/deferred.h"
#include "time/obsolete.h"
#include "time/scheduler.h"
#include "time/timemaps.h"
#include "time/timestartup.h"
#include "web/box/webbox.h"
#include "web/bridge/pagerequests.h"
#include "app/sysabout.h"

namespace zov::app {

namespace {

/* The object defaults with the skin name asked in the one-line text dialog. */
void objectDefaults()
{
    // Starts from the box layer's default folders and replaces the skin name question alone, so
    // the other members keep their default behaviour.
    zov::box::DefaultsFolders folders = zov::box::defaultDefaultsFolders();
    folders.askSkinName = [](char *name, long size) -> long {
        char *text = nullptr;
        // A zero answer or a null text counts as a cancelled dialog: the function answers 1 and
        // leaves name as it was. Otherwise the text is copied, cut to size - 1 characters plus the
        // terminator, freed here because the dialog hands it over, and 0 is answered.
        if (!jdialog_showtext("Settings Filename", "untitled", 0, &text) || !text)
            return 1;
        std::snprintf(name, static_cast<size_t>(size), "%s", text);
        sysmem_freeptr(text);
        return 0;
    };
    // Goes before defaults_startup, so anything that call looks up through the folders already
    // finds the question installed.
    zov::box::setDefaultsFolders(folders);
    defaults_startup();
}

BrowserUiSteps g_browserUiSteps; /* set before start-up, read by it on the main thread */
DocsSteps g_docsSteps;           /* likewise */
InspectorSteps g_inspectorSteps; /* likewise */
ParameterWindowSteps g_parameterWindowSteps; /* likewise */
ProjectWindowSteps g_projectWindowSteps; /* likewise */
TextEditorSteps g_textEditorSteps;       /* likewise */

// The three bits add up to 0x1A00, and detect_safemode wants all of them: Shift+Alt alone gives
// 0x0A00 and does not match, while extra modifiers are masked off and do no harm.
constexpr long safeModeKeys = 0x1A00; /* shift 0x200, option 0x800, control 0x1000 */
// The variables setLaunchLocale saves before it changes the environment; launchEnvironment hands
// the saved values out later. A name added here is saved too, but LANG is still the one that gets
// removed.
constexpr const char *languageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

std::atomic<bool> g_safeMode{false};
// Stored with release order and loaded with acquire order, so whatever the installing thread
// prepared before setStepRecorder is visible to the thread that calls the recorder.
std::atomic<StepRecorder> g_recorder{nullptr};

std::mutex g_queriesLock; /* guards g_queries */
StartupQueries g_queries;

std::mutex g_environmentLock; /* guards g_launchEnvironment */
std::map<std::string, std::string> g_launchEnvironment;

/* Main thread. */
short g_resourceFile = 0;
// Held in the order audio, midi, extra. All zero until step 7 sets them to 1, 1, 0 through
// plug_setoptions; plug_getoptions reads them back.
t_atom_long g_plugOptions[3] = {0, 0, 0};

// Answers a merged copy: the installed queries, with the defaults filled in where a member is
// null, so callers can call a member without testing it. The lock covers the copying and is
// released on return, before the caller runs a query, so a query may itself call setStartupQueries
// without a deadlock.
StartupQueries queries()
{
    StartupQueries d;
    d.launchModifiers = []() -> long { return 0; };
    d.singleDocumentMode = [] { return false; };
    // The headless test comes first, so a run without windows does not ask the clue window for its
    // setting at all.
    d.showClueAtStartup = [] { return !headless() && zov::app::clueWindowAtStartup(); };
    std::lock_guard<std::mutex> hold(g_queriesLock);
    StartupQueries q = g_queries;
    keepDefaultWhenNull(q.launchModifiers, d.launchModifiers);
    keepDefaultWhenNull(q.singleDocumentMode, d.singleDocumentMode);
    keepDefaultWhenNull(q.showClueAtStartup, d.showClueAtStartup);
    return q;
}

// Tells the installed recorder the name of a call about to be made; without a recorder it does
// nothing. runSteps calls it for named steps, and steps that make several calls use it for the
// further ones.
void record(const char *name)
{
    // The pointer is loaded once and kept in a local, so the recorder that was tested is the one
    // called, even if another thread replaces it in between.
    if (StepRecorder recorder = g_recorder.load(std::memory_order_acquire))
        recorder(name);
}

/* The steps that do more than call one function of their own name. */

void setLaunchLocale()
{
    {
        // The values are saved before LANG is removed below, since getenv could not find it
        // afterwards. A variable that was not set gets no entry. The inner block lets go of the
        // lock before the locale calls.
        std::lock_guard<std::mutex> hold(g_environmentLock);
        for (const char *name : languageVariables) {
            if (const char *value = std::getenv(name))
                g_launchEnvironment[name] = value;
        }
    }
    // Child processes started from now on do not inherit LANG. The setlocale calls below name
    // their locale outright, so they do not depend on the environment.
    unsetenv("LANG");
    // setlocale answers null and changes nothing when the system lacks the named locale, hence the
    // second try. If that one fails too, the program keeps the locale it had.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
}

/* The system's application registry and resource files do not exist on this platform. */
void registerGestalt() {}
void rememberResourceFile() { g_resourceFile = 0; }

void setPlugOptions() { plug_setoptions(1, 1, 0); }

/* Projects keep their cover image as an image surface of the drawing layer. */
void installCoverImages()
{
    // The projects layer sees a cover image as a t_object pointer, but it is really a drawing
    // surface. The casts in these four functions must agree, and an image made by fromFile or
    // fromBase64 is given back through release, which destroys it as a surface.
    zov::projects::CoverImageSeams seams{};
    seams.fromFile = [](const char *name, short path) {
        return reinterpret_cast<t_object *>(jgraphics_image_surface_create_from_file(name, path));
    };
    seams.fromBase64 = [](const char *text, unsigned long length) {
        return reinterpret_cast<t_object *>(jgraphics_image_surface_create_from_base64(text, length));
    };
    // Answers false and leaves text untouched when the surface gives no base64 string. The string
    // is copied into text and then freed here.
    seams.toBase64 = [](t_object *image, std::string *text) {
        char *base64 = nullptr;
        long size = 0;
        jgraphics_write_image_surface_to_base64(reinterpret_cast<t_jsurface *>(image), 0, &base64, &size);
        if (!base64)
            return false;
        // Uses the reported size when it is above zero and otherwise measures the string: "QUJD"
        // reported with size 0 is still stored as 4 characters.
        text->assign(base64, size > 0 ? static_cast<std::size_t>(size) : std::strlen(base64));
        sysmem_freeptr(base64);
        return true;
    };
    seams.release = [](t_object *image) { jgraphics_surface_destroy(reinterpret_cast<t_jsurface *>(image)); };
    zov::projects::setCoverImageSeams(seams);
}
/* The layers below the application add their classes to the object system's start-up before
   it runs; the scheduling layer then starts the object system itself. */
void startObjectSystem()
{
    zov::window::installLayer(headless());
    zov::messaging::startup();
    zov::parameters::install();
    zov::objects::fillMakerSeams();
    zov::midi::startup();
    zov::app::setMidiPortLister(&sysmidi_listinfo);
    zov::app::setTopLevelPatchers(&zov::patcher::topLevelPatchers);
    // These calls put the two class functions on the object system's list of registration steps;
    // they run later, when the object system starts at the end of this function.
    obex_add_registration_step(zov::ObexStep::XmlTrees, &xmltree_init);
    obex_add_registration_step(zov::ObexStep::DictionaryObjects, &dictobj_initclass);
    // Reads the current set, changes some members and stores it back. Starting from an empty
    // ObjectsSeams would lose what earlier calls, such as fillMakerSeams, had already put there.
    zov::objects::ObjectsSeams objectsSeams = zov::objects::objectsSeams();
    objectsSeams.postName = &postrow_refname;
    objectsSeams.windAdviseExplain = [](t_object *w, const char *message, const char *explanation, const char *b1,
                                        const char *b2, const char *b3) -> long {
        return wind_advise_explain(w, message, explanation, b1, b2, b3);
    };
    objectsSeams.noLoadbangDisable = &noloadbangdisable_get;
    objectsSeams.viewGraphics = &patcherview_get_jgraphics;
    objectsSeams.firstView = [](t_object *patcher) { return jpatcher_get_firstview(patcher); };
    objectsSeams.popupNew = [](t_object *) { return popup_new(); };
    // The seam passes the view before the box, while popup_show takes the box before the view; the
    // swapped arguments are intended.
    objectsSeams.popupShow = [](t_object *popup, t_object *view, t_object *box, const char *text) {
        popup_show(popup, box, view, text);
    };
    zov::objects::setObjectsSeams(objectsSeams);
    zov::tasks::startup();
    zov::sketch::startup();
    zov::graphics::installScriptDrawing();
    zov::projects::start();
    installCoverImages();
    zov::data::addDataStartup();
    // Must stay the last call: this starts the object system, so a layer that adds its classes
    // after it would miss the registration.
    zov::time::startScheduling();
}

/* The path layer's steps call back into the search paths and the external loader above it,
   the folders it adds reach the file database from the start, and its changes reach remote
   path sync. */
void pathInit()
{
    zov::install_file_seams();
    zov::files::PathSeams seams = zov::files::pathSeams();
    seams.registerRemoteSyncClass = &remotezovpathsync_initclass;
    zov::files::setPathSeams(seams);
    // Unlike the path seams above, which amend the current set, this one begins with the defaults
    // and so replaces search path seams installed earlier.
    zov::files::SearchPathSeams search = zov::files::defaultSearchPathSeams();
    search.tellRemoteSync = &zov::remote::tellPathSync;
    zov::files::setSearchPathSeams(search);
    zov::browser::installFileDatabase();
    path_init();
}

// runSteps has already recorded "jsonreader_initclass", the step's name in the table, so the
// second call alone is recorded here. The other steps that join two calls follow the same pattern,
// which lets a recorder hear the calls in the order they are made.
void jsonClasses()
{
    jsonreader_initclass();
    record("jsonwriter_initclass");
    jsonwriter_initclass();
}

void startupEventContext()
{
    eventcontext_startup();
    record("eventcontext_begin");
    // Opens the class start-up context that finishStartup closes with eventcontext_end on both of
    // its paths. Steps 26 to 62 therefore run inside it, and a new early return in finishStartup
    // has to close it as well.
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
}

void fonts()
{
    /* Every JUCE font resolves through the font service from here on (windowed, the look
       and feel the toolkit's start makes answers from it too). */
    zov::toolkit::installFontService();
    fontinfo_init();
    record("fontmap_init");
    fontmap_init();
}

/* Object boxes record typed class names in the user history and complete from it; a box's
   contents drag shows its offsets in the clue window, where box annotations and the clues of
   named elements (the prototype button's) go too. */
void installHistorySeams()
{
    // Amends the current services and stores them back. installParameterMenuSeams does the same
    // with other members, so neither call undoes the other, whichever runs first.
    zov::box::BoxServices s = zov::box::boxServices();
    s.writeClue = [](const char *headline, const char *text) { jclue_writetext(0, headline, text); };
    s.showClue = &jclue_writetext;
    s.writeClueMessage = &jclue_writemessage;
    s.historyAdd = &userhistory_add;
    // Turns the array that userhistory_search allocates into one call of found per entry, with arg
    // passed through unread. The array is freed after the loop, so found may keep the symbol it is
    // given but no pointer into the entries.
    s.historySearch = [](t_symbol *kind, const char *text, void (*found)(void *, t_symbol *, t_atom_long), void *arg) {
        long count = 0;
        t_userhistory_record *entries = nullptr;
        userhistory_search(kind, text, &count, &entries);
        for (long i = 0; i < count; ++i)
            found(arg, entries[i].text, entries[i].time);
        sysmem_freeptr(entries);
    };
    zov::box::setBoxServices(s);
}

/* A locked parameter box's menu starts with its host device's items. */
void installParameterMenuSeams()
{
    zov::box::BoxServices s = zov::box::boxServices();
    s.parameterMenuItems = &object_parameter_boxmenuitems;
    s.parameterMenuAction = &object_parameter_contextaction;
    zov::box::setBoxServices(s);
}

/* The workspace reaches the projects layer and the editing controller above the patcher; the
   "restorewindows" preference is not defined yet, so it reads off. */
void installWorkspaceSeams()
{
    // Begins with a fresh struct rather than the installed one, so a member not set here keeps the
    // struct's own default.
    zov::patcher::WorkspaceSeams seams;
    seams.openProjectPatcher = [](t_object *project, const char *name) {
        return project_open_patcher(reinterpret_cast<t_project *>(project), name, 0);
    };
    // The name is emptied first, so a null controller or one of another class gives an empty
    // string. The folder number that comes with the log file path is dropped.
    seams.logFileName = [](t_object *controller, char *name) {
        *name = '\0';
        short path = 0;
        if (controller && object_classname(controller) == gensym("jpatchercontroller"))
            jpatchercontroller_getlogfilepath(controller, &path, name);
    };
    seams.setLogFileName = [](t_object *controller, const char *name) {
        // The jpatchercontroller functions expect that class's own data, so the class is checked
        // before the object is handed over. Symbols are unique for each name, which makes
        // comparing the two pointers enough.
        if (controller && object_classname(controller) == gensym("jpatchercontroller"))
            jpatchercontroller_setlogfilename(controller, name);
    };
    seams.setControllerView = [](t_object *controller, t_object *view) {
        if (controller && object_classname(controller) == gensym("jpatchercontroller"))
            jpatchercontroller_setpatcherview(controller, view);
    };
    seams.loadFinished = [](t_object *controller) {
        if (controller && object_classname(controller) == gensym("jpatchercontroller"))
            jpatchercontroller_notifyloadfinished(controller);
    };
    zov::patcher::setWorkspaceSeams(seams);
    zov::editing::EditingSeams editing = zov::editing::editingSeams();
    editing.insideWorkspaceRestore = []() -> long { return zov::patcher::workspaceRestoring(); };
    // The dictionary comes back retained, so whoever asks for one has to return it through
    // releaseDictionary below, or it stays in memory.
    editing.registeredDictionary = [](t_symbol *name) { return dictobj_findregistered_retain(name); };
    editing.releaseDictionary = [](t_dictionary *d) { dictobj_release(d); };
    editing.simplePreferences = &simpleprefs_dictionary;
    // A missing preference reads as "Ask", so the caller gets a usable symbol here whether or not
    // the preference is set.
    editing.crashRecovery = []() -> t_symbol * {
        t_symbol *mode = preferences_getsym("crashrecovery");
        return mode ? mode : gensym("Ask");
    };
    // A command's undo step is named by its label in the interface file ("Paste", "Duplicate").
    editing.commandLabel = [](t_symbol *command) -> const char * {
        // Answers null when the command is unknown, has no label or has an empty one, so an empty
        // string is not handed out as a step name. The text belongs to the label's symbol and must
        // not be freed.
        t_jcommand *c = jcommand_lookup(command);
        return c && c->c_label && c->c_label->s_name[0] ? c->c_label->s_name : nullptr;
    };
    // A submenu command's step is named by its menu's label, then the command's.
    editing.menuLabel = &zov::app::interfaceMenuLabel;
    zov::editing::setEditingSeams(editing);
}

/* The patcher model, the editing layer that every patcher's controller comes from, then the
   drawing layer's shared patterns and seams, before any box. */
void patcherModel()
{
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.audioHostClasses = &zov::audiohost::registerClasses;
    // Gives the clue text for the group and key, or null when the lookup reports an error; the
    // text is not looked at in that case.
    seams.hint = [](t_symbol *group, t_symbol *key) -> t_symbol * {
        t_symbol *text = nullptr;
        return jclue_getmessage(group, key, nullptr, &text) == ZOV_ERR_NONE ? text : nullptr;
    };
    zov::patcher::setPatcherSeams(seams);
    zov::audiohost::setEditorWindowsAvailable(!headless());
    jpatcher_api_init();
    jclue_initclass();
    installHistorySeams();
    installParameterMenuSeams();
    /* Patchers compute their dependency lists ("dependency_cache", "dumpall") from their trees
       in the program; the patcher layer alone keeps the cache a file was loaded with. */
    zov::patcher::installDependencyWalker();
    installWorkspaceSeams();
    /* The browser's classes register with the patcher's, with the interface layer's owners in
       their places among the browser layer's. */
    zov::browser::setOwnerFamilies({g_browserUiSteps.leadingOwners, g_browserUiSteps.collectionsOwner, g_docsSteps.classes});
    zov::browser::registerClasses();
    zov::editing::start();
    zov::editing::setSystemClipboardHeadless(headless());
    record("jgraphics_init");
    jgraphics_init();
    zov::graphics::installSeams();
    zov::view::ToolkitLifeSeams life;
    // quittask_install puts a new task at the head of the list and quittask_exec works from the
    // head, so a task the view layer installs later runs before one installed earlier.
    life.installQuitTask = [](method task, void *argument) { quittask_install(task, argument); };
    life.setApplicationLookAndFeel = [](zov::toolkit::ZovLookAndFeel *l) { zov::app::ZovApplication::lookAndFeel = l; };
    // Takes the magnifier and the clue window down before the window layer's own shut-down; keep a
    // new helper window's shut-down ahead of that last call.
    life.shutdownWindows = [] {
        magnifier_shutdown();
        jclue_shutdown();
        jzovwindow_shutdown();
    };
    life.shutdownMenuBar = &zov::app::menuLayerShutdown;
    zov::view::setToolkitLifeSeams(life);
    zov::view::KeyObjectSeams keys;
    keys.keyDown = &zov_unicodekeydown;
    keys.keyUp = &zov_unicodekeyup;
    keys.keyCommandEnabled = &interface_keycommand_enabled;
    zov::view::setKeyObjectSeams(keys);
    zov::view::start(headless()); /* headless: no view is made (JUCE's desktop opens the display) */
    zov::toolkitboxes::install();
    zov::webbox::install();
    // Web pages ask for two things through this pair: the version text, which is empty when none
    // is available, and the file and folder chooser, whose result list goes straight to the
    // caller.
    zov::web::setPageRequestServices({[] {
                                          t_symbol *version = nullptr;
                                          sysabout_getversion(&version);
                                          return std::string(version ? version->s_name : "");
                                      },
                                      [](t_linklist **list) { return jdialog_choosefilesandfolders(list, 0); }});
    /* The remote-object server behind "startzovserver": freed by "stopzovserver", or at quit. */
    zov::app::setRemoteServerSeam(
        {[]() -> void * {
             // The plus sign turns the lambda into a plain function pointer, which asMethod needs.
             // At quit the task looks the application object up again through the symbol "zov"
             // instead of keeping a pointer, and does nothing when the symbol is bound to nothing.
             // Making a server again adds another such task.
             quittask_install(zov::asMethod(+[](void *) {
                                  if (auto *app = static_cast<t_object *>(gensym("zov")->s_thing))
                                      object_method(app, gensym("stopzovserver"));
                              }),
                              nullptr);
             return zovserver_new();
         },
         [](void *server, long argc, t_atom *argv) {
             zovserver_start(static_cast<t_object *>(server), nullptr, argc, argv);
         },
         [](void *server) { object_free(server); }});
    // The four numbers of area fill the t_rect in member order. The rectangle is a local passed by
    // address, so it is valid just for the duration of the export call.
    zov::app::setImageExporter([](t_object *view, t_symbol *file, t_atom_long dpi, const double area[4]) {
        t_rect r{area[0], area[1], area[2], area[3]};
        patcherview_doexportimage(view, file, static_cast<long>(dpi), &r);
    });
    zov::window::start(headless());
    zov::app::installWindowSeams();
    jzovwindow_initclass();
    zov::app::installWatchpointPreferences();
    // The upper layers' steps run after jzovwindow_initclass because their classes build on the
    // window classes. A layer that installed no step leaves a null pointer and is passed over.
    if (g_inspectorSteps.classes)
        g_inspectorSteps.classes();
    if (g_parameterWindowSteps.classes)
        g_parameterWindowSteps.classes();
    if (g_projectWindowSteps.classes)
        g_projectWindowSteps.classes();
    if (g_textEditorSteps.preferences)
        g_textEditorSteps.preferences();
}

void keyClasses()
{
    key_initclass();
    record("keyup_initclass");
    keyup_initclass();
}

// Loads the application's "init" folder before those of the packages. The "extensions" folders
// follow the same order but as two separate steps, 47 and 49, so that db_init runs between them.
void loadInit()
{
    startup_load("init");
    record("startup_load_from_packages");
    startup_load_from_packages("init");
}

void loadExtensions() { startup_load("extensions"); }
void loadPackageExtensions() { startup_load_from_packages("extensions"); }

void setPlugPath()
{
    // The symbol's s_thing is used as a function taking a long, not as an object, so whatever
    // binds this symbol must store such a function there. When nothing is bound the step makes no
    // call and records none, which is why its table entry has no name.
    t_symbol *s = gensym("##setplugpath##");
    if (s && s->s_thing) {
        record("##setplugpath##");
        reinterpret_cast<void (*)(long)>(s->s_thing)(0);
    }
}

void openSingleDocument()
{
    // The mode is asked again here and in finishStartup, not remembered, so an installed query has
    // to give the same answer both times for the two steps to agree.
    if (!queries().singleDocumentMode())
        return;
    record("single_open");
    single_open();
}

// Comes after the start-up files have loaded, so a default folder set while they load is replaced
// by the application's folder.
void setDefaultPath() { path_setdefault(path_getapppath(), 0); }

/* The last step; single-document mode ends start-up early. */
void finishStartup()
{
    // This path skips the clue window, the database, the browser's last step, the update checker,
    // the language report and the event reporter. The file check is put on the low-priority queue
    // instead of being called, so that start-up can finish before it runs.
    if (queries().singleDocumentMode()) {
        record("single_checkappforfiles");
        defer_low(nullptr, zov::asMethod(&single_checkappforfiles), nullptr, 0, nullptr);
        record("eventcontext_end");
        eventcontext_end();
        return;
    }
    if (queries().showClueAtStartup()) {
        record("showclue");
        // Without an application object no message is sent, although "showclue" has been recorded
        // by then.
        if (t_object *zov = zovObject())
            object_method(zov, gensym("showclue"));
    }
    record("zovdb_new");
    zovdb_new();
    if (g_browserUiSteps.finishStartup)
        g_browserUiSteps.finishStartup();
    record("zovupdatechecker_init");
    zovupdatechecker_init();
    record("translation_getpreferredlanguage");
    // Both start as null and are printed as empty strings when the call leaves them so, because a
    // null pointer is not a valid argument for %s.
    t_symbol *code = nullptr;
    t_symbol *name = nullptr;
    translation_getpreferredlanguage(&code, &name);
    cpost("code: %s, name %s\n", code ? code->s_name : "", name ? name->s_name : "");
    record("eventreporter_init");
    eventreporter_init();
    record("eventcontext_end");
    eventcontext_end();
}

// This and the next three functions give calls the shape Step::run needs, with no argument and no
// result; whatever the wrapped call answers is dropped.
void symbolForAppName() { sysinfo_getappname(); }
void translationInit() { translation_init(); }
void syscrypto() { syscrypto_init(); }
void zovpcreInit() { zovpcre_init(); }

/* Set before start-up, read on the main thread. */
ApiBindingSteps g_apiBinding;

// Runs as step 6, before the object system starts, while releaseApi is the last shut-down step, so
// the binding spans nearly the whole run. Either half may be missing and is then skipped.
void bindApi()
{
    if (g_apiBinding.bind)
        g_apiBinding.bind();
}

void releaseApi()
{
    if (g_apiBinding.release)
        g_apiBinding.release();
}

/* A step without a name records the calls it makes itself (it makes them on conditions). */
struct Step {
    const char *name;
    void (*run)();
};

/* The start-up, in order. Later steps rely on what earlier ones registered. */
const Step startupSteps[] = {
    {"setlocale", &setLaunchLocale},                      /* 1 */
    {"detect_safemode", &detect_safemode},                /* 2 */
    {"path_getappfileref", &path_getappfileref},          /* 3 */
    {"gestalt", &registerGestalt},                        /* 4 */
    {"resource_file", &rememberResourceFile},             /* 5 */
    {"machoglue_init", &bindApi},                         /* 6 */
    {"plug_setoptions", &setPlugOptions},                 /* 7 */
    {"sysinfo_acquire", &sysinfo_acquire},                /* 8 */
    {"systhread_init", &systhread_init},                  /* 9 */
    {"mess_init", &mess_init},                            /* 10 */
    {"utils_init", &utils_init},                          /* 11 */
    {"defer_init", &defer_init},                          /* 12 */
    {"obex_init", &startObjectSystem},                    /* 13 */
    {"charset_init", &charset_init},                      /* 14 */
    {"filepreferences_initclass", &filepreferences_initclass}, /* 15 */
    {"jsonreader_initclass", &jsonClasses},               /* 16 */
    {"msg_stack_init", &msg_stack_init},                  /* 17 */
    {"obj2_init", &obj2_init},                            /* 18 */
    {"sysinfo_getappname", &symbolForAppName},            /* 19 */
    {"fileformat_init", &fileformat_init},                /* 20 */
    {"path_init", &pathInit},                             /* 21 */
    {"translation_init", &translationInit},               /* 22 */
    {"m_obj_init", &m_obj_init},                          /* 23 */
    {"preferences_preload", &preferences_preload},        /* 24 */
    {"eventcontext_startup", &startupEventContext},       /* 25 */
    {"path_initprefs", &path_initprefs},                  /* 26 */
    {"translation_initpaths", &translation_initpaths},    /* 27 */
    {"simpleprefs_init", &simpleprefs_init},              /* 28 */
    {"xpcoll_init", [] { zov::collectives::setSafeModeQuery(&safeMode); xpcoll_init(); }}, /* 29 */
    {"fontinfo_init", &fonts},                            /* 30 */
    {"zovpcre_init", &zovpcreInit},                       /* 31 */
    {"zovprivatefonts_init", &zovprivatefonts_init},      /* 32 */
    {"sched_init", &sched_init},                          /* 33 */
    {"fileutils_init", [] { zov::panels::installFilePanels(headless()); fileutils_init(); }}, /* 34 */
    {"boxcolor_init", &boxcolor_init},                    /* 35 */
    {"jpatcher_api_init", &patcherModel},                 /* 36 */
    {"preferences_startup", &preferences_startup},        /* 37 */
    {"syscrypto_init", &syscrypto},                       /* 38 */
    {"onecopy_init", &onecopy_init},                      /* 39 */
    {"key_initclass", &keyClasses},                       /* 40 */
    {"itm_initclass", &itm_initclass},                    /* 41 */
    {"startup_load", &loadInit},                          /* 42 */
    {"sched_midiinit", &sched_midiinit},                  /* 43 */
    {"ad_load", &ad_load},                                /* 44 */
    {"path_buildcache", &path_buildcache},                /* 45 */
    {"proxy_initclass", &proxy_initclass},                /* 46 */
    {"startup_load", &loadExtensions},                    /* 47 */
    {"db_init", &db_init},                                /* 48 */
    {"startup_load_from_packages", &loadPackageExtensions}, /* 49 */
    {"snippet_init", &snippet_init},                      /* 50 */
    {nullptr, &setPlugPath},                              /* 51 */
    {"defaults_startup", &objectDefaults},                /* 52 */
    {"sched_start", &sched_start},                        /* 53 */
    {"sysmenu_init", &menuLayerInit},                     /* 54 */
    {"interface_init", &interface_init},                  /* 55 */
    {"prototype_init5", &prototype_init5},                /* 56 */
    {"post_init", &post_init},                            /* 57 */
    {"bitwrap_init", &bitwrap_init},                      /* 58 */
    {"internals_initclass", &internals_initclass},        /* 59 */
    {"globalsymbol_initclass", &globalsymbol_initclass},  /* 60 */
    {nullptr, &openSingleDocument},                       /* 61 */
    {"path_setdefault", &setDefaultPath},                 /* 62 */
    {nullptr, &finishStartup},                            /* 63, 64 */
};

/* The plug-in formats outlive every wrapper the engine made. */
void releaseAudioEngine()
{
    ad_unload();
    zov::audiohost::shutdown();
}

// The order matters here too: the preference and history files are saved before the scheduler
// closes, and the quit tasks run after both. A simple preferences write still waiting at that
// point is done by its quit task, during quittask_exec.
const Step shutdownSteps[] = {
    {"obex_shutdown", [] { obex_shutdown(); }},
    {"preferences_shutdown", &preferences_shutdown},
    {"defaults_shutdown", &defaults_shutdown},
    {"swatches_shutdown", &swatches_shutdown},
    {"fontpanel_shutdown", &fontpanel_shutdown},
    {"fileutils_saveprefs", [] { fileutils_saveprefs(); }},
    {"path_saveprefpaths", &path_saveprefpaths},
    {"recent_save", &recent_save},
    {"userhistory_save", &userhistory_save},
    {"sched_close", &sched_close},
    {"jwind_close_temporaries", &jwind_close_temporaries},
    {"path_deletetempfiles", &path_deletetempfiles},
    {"quittask_exec", &quittask_exec},
    {"xpcoll_close", &xpcoll_close},
    {"bitwrap_quit", &bitwrap_quit},
    {"fileformat_shutdown", &fileformat_shutdown},
    {"ad_unload", &releaseAudioEngine},
    {"machoglue_close", &releaseApi},
};

// Taking the table by reference lets the compiler work out its length, so a step can be added to
// either table without updating a count.
template <std::size_t N>
void runSteps(const Step (&steps)[N])
{
    for (const Step &step : steps) {
        // The name is recorded before the step runs, so when a step hangs or crashes, the last
        // name heard points at it.
        if (step.name)
            record(step.name);
        step.run();
    }
}

} // namespace

bool safeMode() { return g_safeMode.load(); }
void setSafeMode(bool on) { g_safeMode.store(on); }

// Answers a copy of the value the variable had at launch. Before step 1 has run, for a name
// outside languageVariables, for a null name, and for a variable that was not set, the answer is
// an empty string; an unset variable and one set to nothing look the same.
std::string launchEnvironment(const char *name)
{
    std::lock_guard<std::mutex> hold(g_environmentLock);
    auto found = g_launchEnvironment.find(name ? name : "");
    return found == g_launchEnvironment.end() ? std::string() : found->second;
}

void setStepRecorder(StepRecorder recorder) { g_recorder.store(recorder, std::memory_order_release); }

// Has to be called before zov_startup, because step 6 uses the binding; the struct is copied, so
// the caller's own need not live on.
void setApiBindingSteps(const ApiBindingSteps &steps) { g_apiBinding = steps; }

// Replaces the whole set, so members left null go back to the defaults. The change counts from the
// next time a query is asked: the modifiers are read in step 2, the single-document mode in step
// 61 and again in the last step.
void setStartupQueries(const StartupQueries &q)
{
    std::lock_guard<std::mutex> hold(g_queriesLock);
    g_queries = q;
}

// Translates the X11 state bits: bit 0 is Shift, bit 3 is Mod1 (usually Alt) and bit 6 is Mod4
// (usually Super). A mask of 0x49 has all three and gives 0x1A00, the safe mode combination. Other
// bits, such as Caps Lock, Control and the pointer buttons, are ignored.
long classicModifiersFromX(unsigned mask)
{
    long classic = 0;
    if (mask & 1u)
        classic |= 0x200; /* shift */
    if (mask & (1u << 3))
        classic |= 0x800; /* Alt, the option key */
    if (mask & (1u << 6))
        classic |= 0x1000; /* Super, the control key */
    return classic;
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

// The installer is set before the first step, so that services started during the steps can
// already register their quit tasks. The steps return nothing, so a step that fails does not stop
// the ones after it, and the answer is always 0.
t_atom_long zov_startup(void)
{
    // Services started by the layers below (also before this) end in the quit sequence.
    zov::app::setQuitTaskInstaller([](method fn, void *arg) { quittask_install(fn, arg); });
    runSteps(startupSteps);
    return 0;
}

void zov_startup_phase2(void)
{
    record("dropload_markready");
    dropload_markready();
}

void zov_shutdown(void) { runSteps(shutdownSteps); }

void detect_safemode(void)
{
    // Keys that are not held leave the flag alone, so safe mode switched on earlier through
    // setSafeMode stays on.
    if ((queries().launchModifiers() & safeModeKeys) != safeModeKeys)
        return;
    setSafeMode(true);
    cpost("Zov: safemode enabled\n");
}

void plug_setoptions(t_atom_long audio, t_atom_long midi, t_atom_long extra)
{
    g_plugOptions[0] = audio;
    g_plugOptions[1] = midi;
    g_plugOptions[2] = extra;
}

// Any of the three pointers may be null when the caller does not want that value. The extra option
// is also the return value, whether or not its pointer is given.
t_atom_long plug_getoptions(t_atom_long *audio, t_atom_long *midi, t_atom_long *extra)
{
    if (audio)
        *audio = g_plugOptions[0];
    if (midi)
        *midi = g_plugOptions[1];
    if (extra)
        *extra = g_plugOptions[2];
    return g_plugOptions[2];
}

void plug_init(void) {}
void plug_free(void) {}

} // extern "C"

namespace zov::app {

// These setters copy the struct over the previous one and run nothing themselves. The class steps
// are read in step 36 and the browser's finishStartup in the last step, so a layer that installs
// itself after those points has no effect on the current run.
void setBrowserUiSteps(const BrowserUiSteps &steps) { g_browserUiSteps = steps; }
void setDocsSteps(const DocsSteps &steps) { g_docsSteps = steps; }
void setInspectorSteps(const InspectorSteps &steps) { g_inspectorSteps = steps; }
void setParameterWindowSteps(const ParameterWindowSteps &steps) { g_parameterWindowSteps = steps; }
void setProjectWindowSteps(const ProjectWindowSteps &steps) { g_projectWindowSteps = steps; }
void setTextEditorSteps(const TextEditorSteps &steps) { g_textEditorSteps = steps; }

} // namespace zov::app

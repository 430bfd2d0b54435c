/* The common-symbols table: built once, then only read, from any thread, without a lock. */
#include "kernel/commonsymbols.h"

#include <atomic>
#include <mutex>

#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

/* Slot names in slot order: word n of the table holds the symbol of entry n - 1. The order
   is an external interface; names may repeat (a repeated name fills both slots). */
const char *const commonSymbolNames[COMMON_SYMBOLS_SLOTS] = {
    /* 1-50 */
    "_preset", "abbrev", "abbrev_rowcomponent", "abbrev_setvalue", "acceptsdrag",
    "acceptsdrag_locked", "acceptsdrag_unlocked", "action", "action_rowcomponent",
    "action_setvalue", "activate", "active", "activetab", "activetabname", "activewindow", "adapt",
    "add", "addattr", "addattr_enable", "addclient", "addfolder", "addfolderandsave",
    "addquerydict", "addquerydictfromfile", "addslot", "addtopresentation", "addwiretap",
    "adornments", "alias", "alignboxes", "alignconnections", "alignlines", "all", "allkinds",
    "allowmod", "alpha", "annotation", "annotation_name", "anydate", "anykind", "anything",
    "append", "append_sql", "appendatoms", "appendtodictionary", "apply", "applyboxprototype",
    "applydeep", "applydeepif", "applyif",
    /* 51-100 */
    "args", "argument", "arguments", "argv", "ascending", "aspect", "assist", "assoc", "atbclick",
    "atom", "atomarray", "attach", "attr_filter_clip", "attr_get", "attr_getnames",
    "attr_gettarget", "attr_modified", "attr_offset_array", "attr_renamed", "attr_setdisabled",
    "attr_setinvisible", "attribute", "attributes", "attrname", "audiofile", "audioplugin",
    "author", "autocompletion", "autocompletion_query", "autofixwidth", "autoheightchanged",
    "autoscroll", "back", "background", "bang", "bbu", "bclear", "bcopy", "bcut", "begineditbox",
    "beginswith", "beginswithorcontains", "bfixwidth", "bfont", "bgcolor", "bgcount", "bghidden",
    "bglocked", "bgmode", "blue",
    /* 101-150 */
    "bogus", "bold", "border", "borderchanged", "bottom_inset", "boundingbox", "bounds", "box",
    "box1", "box2", "boxalpha", "boxanimatetime", "boxcomponent", "boxcontextitems",
    "boxcontextmenu", "boxes", "boxlayer", "boxnotify", "boxscreenrectchanged", "bpaste",
    "bpastepic", "bpatcher", "bpatcher_holder", "bpm", "<default>", "<none>", "break", "bredo",
    "brgba", "bringforward", "bringtofront", "bubblesize", "build", "buildcolumns", "bundo",
    "button", "ostobject", "canback", "cancopychanged", "candropfiles", "canforward", "canhilite",
    "canmovebackward", "canmoveforward", "canpastechanged", "canremove", "cansave", "canschedule",
    "canselectchanged", "canvastoscreen",
    /* 151-200 */
    "caption", "catcolors", "category", "category_first", "cell", "cell_clue", "cellclue",
    "cellenabled", "cellschanged", "char", ",", "-", ";", " ", "charset_converter", "checkbox",
    "choose", "chord", "chuck", "chuckindex", "class", "class_vor_attribute", "class_vor_matrix",
    "class_vor_namespace", "classname", "classsym", "clear", "clearactions", "clearcolumns",
    "clearitem", "clearslots", "click", "clickaction", "clientcontext", "clipboard", "clipping",
    "clock", "close", "closebang", "clue_cell", "clue_header", "clueclass", "cluelookupattr",
    "cluename", "clues", "colhead", "coll", "collectfiles", "collective", "color",
    /* 201-250 */
    "colorvalue", "columnadded", "columnclue", "columndeleted", "columnheaderclue",
    "columnminmaxchanged", "columnnamechanged", "columns", "columnwidthchanged", "com", "command",
    "command_enable", "commandgroup", "commands", "comment", "comparison", "comparisons",
    "completeconnection", "connect", "connectcolor", "containersizechange", "contains",
    "contextmenu", "contextualpaste", "controller", "convert", "copy", "copyatoms", "copyjundo",
    "coremidi", "count", "create_backup", "createbpatcher", "createsubpatcher", "current", "cut",
    "data", "date_created", "date_lastaccessed", "date_modified", "days", "dblclick",
    "debugwindow_show", "decorator", "default", "default_fontface", "default_fontname",
    "default_fontsize", "default_matrixplcolor", "default_plcolor",
    /* 251-300 */
    "default_query", "default_sigplcolor", "defaultcommand", "defaultfocusbox", "defaultname",
    "defaultquery", "defaults", "defaultvaluechanged", "definearg", "defineargument",
    "definecomparison", "definefield", "definefolder", "definequantifier", "definequery",
    "defineslot", "definesort", "defrect", "delete", "delete", "deletemetadata", "deletequery",
    "depthbuffer", "descending", "description", "dest_closing", "destination", "destrect",
    "destroy", "detach", "devicerects", "dictionary", "digest", "dim", "dimlink", "dirty",
    "disabled", "disablewiretap", "disconnect", "do_get_shared_context", "document",
    "docwindow_docrect", "docwindow_refrect", "docwindow_searchrect", "docwindow_tocrect",
    "docwindow_tutrect", "domain", "done", "donewobj", "dontsave",
    /* 301-350 */
    "doublebuffer", "doubleclick", "doubleclickaction", "doubleclicked", "down", "downcaption",
    "downicon", "drag", "dragactive", "dragdrop", "dragenter", "dragexit", "draggablechanged",
    "dragmove", "dragrole", "dragtarget", "drawfirstin", "drawinlast", "drawsresizer",
    "dropaction", "dropaction_addapplyprototype", "dropaction_addconnectedmessage",
    "dropaction_addcustom", "dropaction_addcustom_extended", "dropaction_addobjectcreation",
    "dropaction_addopeninnewwindow", "dropaction_addprototypeobjectcreation", "dropfiles",
    "droprole", "droprole_locked", "droprole_unlocked", "dsp", "dump", "dumpboxes", "dumpout",
    "duplicate", "edit", "edit_framecolor", "editactive", "editbox", "editcell", "editing_bgcolor",
    "editmetadata", "editonclick", "editor", "elements", "embed", "emptytext", "enable",
    "enable_rowcomponent",
    /* 351-400 */
    "enable_setvalue", "enablehscroll", "enabler", "enablevscroll", "enddrag", "endmoveboxes",
    "endpoint", "endprobe", "endswith", "endtransaction", "enter", "entertext", "enum",
    "enumindex", "enummsg", "enumtarget", "enumvals", "equalto", "error", "eventinterval",
    "everything", "excludebg", "exec", "execstring", "execstring_safe", "execute", "executefind",
    "extension", "extra", "ezquery", "fadetinge", "fgcolor", "fghidden", "field",
    "fieldnamebyindex", "fields", "file", "filefolder", "fileformat", "filename", "filepath",
    "filetypemessage", "fileusage", "filter", "filterget", "filterset", "find",
    "find_enableselectall", "findall", "finddoneclicked",
    /* 401-450 */
    "findfirst", "findmaster", "findnextclicked", "findprevclicked", "findreturnkeypressed",
    "findselectallclicked", "findsize", "findtextchanged", "first", "firstline", "firstobject",
    "firstview", "five", "fixed", "fixwidth", "flags", "flat", "float", "float32", "float64",
    "floating", "flonum", "flush", "focusgained", "focuslost", "focusonvis", "fold", "folder",
    "folderdropped", "folderpath", "font", "fontchanged", "fontface", "fontfixwidth",
    "fontinfochanged", "fontname", "fontnamechanged", "fontpanel_isclientwindow",
    "fontpanelfontcolor", "fontpanelfontface", "fontpanelfontname", "fontpanelfontsize",
    "fontsize", "fontsizechanged", "fonttarget", "forbidclose", "forward", "four", "fpic", "free",
    /* 451-500 */
    "freebang", "freekeys", "freepatcherview", "frgb", "frgba", "fromdictionary", "fromgworld",
    "frommatrix", "frommatrix_trunc", "front", "frozen", "frozen_box_attributes",
    "frozen_object_attributes", "frozen_pendingattrs", "frozen_text", "fsaa", "fullname",
    "fullscreen", "funall", "function", "g_inout_binlet", "g_zov_newest", "g_zov_newest_box", "gb",
    "ulkframe", "get", "get_vor_ob", "getargumentlabel", "getassoc", "getatoms", "getattrtext",
    "getbounds", "getboxlayer", "getcaptioninfo", "getcellcolor", "getcelldescription",
    "getcelleditable", "getcellfiletypes", "getcellicon", "getcellindentlevel", "getcellmenu",
    "getcelltext", "getcelltextlength", "getcellunits", "getcellunitsyms", "getcellvalue",
    "getcolumnnames", "getcomparisonlabel", "getcomponent", "getcontainedcomponent",
    /* 501-550 */
    "getdata", "getdefaultfocuscomponent", "getdefext", "getdeftype", "getdrawparams", "getdst",
    "getfieldlabel", "getfindtext", "getflags", "getfolderpath", "getfonttarget", "getfontview",
    "getformat", "gethintdelay", "getholder", "getimage", "getindex", "getinfo", "getinports",
    "getinput", "getinputlist", "getioproc", "getkeys", "getlastinsertid", "getlayoutinfo",
    "getlogical", "getmatrix", "getmethod", "getname", "getnamed", "getnamedbox", "getnextrecord",
    "getnthview", "getobject", "getoffset", "getoutports", "getoutput", "getoutputlist",
    "getprobevalue", "getptr", "getptr_forview", "getquantifierlabel", "getquery", "getquerydict",
    "getquerynames", "getquerytype", "getrect", "getrowcolor", "getrowobject", "getselected",
    /* 551-600 */
    "getsize", "getsort", "getspecial", "getsrc", "getstackbase", "getsyswind", "gettextptr",
    "gettitle", "gettype", "gettypelist", "getunitstext", "getunitsyms", "getvalueof",
    "getvisiblecanvasrect", "getwind", "getwindowrect", "line_loop", "line_strip", "lines",
    "points", "polygon", "quad_grid", "quad_strip", "quads", "tri_fan", "tri_grid", "tri_strip",
    "triangles", "global", "globalpatchername", "go", "grabfocus", "greaterthan", "green", "grid",
    "gridonopen", "gridsize", "gridsnap", "gridsnaponopen", "group", "grow", "growboth", "growy",
    "hasclose", "hasdatatype", "hasgrow", "hashorizscroll", "hashtab_entry_free",
    "hashtab_entry_new", "hashtab_free",
    /* 601-650 */
    "hasmenu", "hasminimize", "hastitlebar", "hasvertscroll", "haszoom", "head", "height", "help",
    "helpfile", "helpmenu", "helpname", "hidden", "hiddenconnect", "hide", "hideablechanged",
    "hidecaption", "hidewindow", "hint", "hint_disabled", "hinttrack", "history", "history_entry",
    "hittest", "holderoptions", "hz", "icon", "id", "identifier", "ignoreclick", "image",
    "imagefile", "imbed", "imprint", "includebg", "index", "info", "init", "inlet", "inletinfo",
    "inletnum", "inletoutlet", "inletscaleratio", "inputcount", "insert", "insertboxtext",
    "insert", "insertpatcher", "insertsegment", "insetchanged", "insp",
    /* 651-700 */
    "inspectee", "inspectees", "inspector", "inspector_clueclass", "inspector_color",
    "inspector_customize", "inspector_editor", "inspector_fontattr", "inspector_rect",
    "inspector_tab", "inspector_tabheight", "inspector_title", "inspector_toolbarid",
    "inspectorchange", "instance_attributes", "instanceattr", "int", "int16", "int24", "int32",
    "int8", "interface", "interp", "interp_arg", "interval", "invalidate",
    "invalidateallboxlayers", "invalidateboxlayer", "invalidatetoolbar", "invis", "invisaction",
    "invisible", "invlabel", "invmsg", "ioname", "ioproc", "is", "iscolumnvisible", "isfile",
    "isfirstin", "isfolder", "iso-8859-1", "isproto", "isselectedqueryremovable",
    "isselectionvalid", "issystemquery", "italic", "items", "iterate", "javascript",
    /* 701-750 */
    "jbogus", "jbox", "jbox_bytecount", "jbox_instances", "jboxattr", "jdrag", "jed", "jgraphics",
    "vor_attr_offset", "vor_attr_offset_array", "vor_attribute", "vor_gl_texture", "vor_linklist",
    "vor_matrix", "vor_mop", "vor_namespace", "jpatcher", "jpatcher_bytecount",
    "jpatcher_instances", "jpatchercontroller", "jpatcherholder", "jpatchline", "jpg", "jsave",
    "JSON", "jsonreader", "jsonwriter", "juibogus", "juiobject", "jundo_command",
    "jundo_commandgroup", "jweb_history", "jwind", "kb", "key", "key_backslash", "key_backspace",
    "key_clear", "key_delete", "key_downarrow", "key_end", "key_enter", "key_esc", "key_grave",
    "key_helpkey", "key_home", "key_insert", "key_leftarrow", "key_optionspace", "key_pagedown",
    /* 751-800 */
    "key_pageup", "key_return", "key_rightarrow", "key_spacebar", "key_tab", "key_tilde",
    "key_uparrow", "key_vertbar", "keyaction", "keyfilter", "keyfocuschanged", "keymessage",
    "kind", "kindenum", "kindis", "kindmenu", "label", "labels", "last", "last_access",
    "lastmessage", "lastmodified", "lastobject", "latency", "lessthan", "linear", "linechanged",
    "linecontextmenu", "linecount", "linenotify", "lines", "lineup", "list", "list_rowcomponent",
    "list_setvalue", "listboxprototype", "listfiles", "listwindow", "loadbang", "local", "lock",
    "locked", "locked_iocolor", "lockeddragscroll", "lockedpatchercontextmenu", "log", "long",
    "lookup", "lookupcommand", "loop",
    /* 801-850 */
    "macroman", "mainsearchentry", "makearray", "makeview", "margin", "matchdragrole",
    "matchinspectees", "matrix", "matrix_calc", "matrixctrl", "matrixname", "zov",
    "zov_vor_classex", "zovapplication", "zovclass", "zovdebug", "maxdim", "maximize",
    "zovmessage", "maxplanecount", "zovwindow", "mb", "measuretext", "menu", "menubar", "menus",
    "menus_runtime", "message", "messages", "metadata", "metadatalist", "metadatawindow",
    "methodall", "methodindex", "methods", "midpoints", "min", "mindim", "minimize",
    "minplanecount", "minus", "mode", "modified", "monitor", "months", "mousedoubleclick",
    "mousedown", "mousedownonchar", "mousedrag", "mousedragdelta",
    /* 851-900 */
    "mouseenter", "mouseleave", "mousemove", "mousescale", "mouseup", "mousewheel", "move",
    "moveboxes", "moved", "moveifoffdisplay", "movelines", "movesegment", "moviedim", "moviefile",
    "ms", "ms-ansi", "mulaw", "mult", "multiboxcontextmenu", "multilinecontextmenu", "mute",
    "name", "name_changed", "name_rowcomponent", "name_setvalue", "name_textcolor",
    "name_textstyle", "name_width", "nameinspector", "nativewindow", "navkey", "new", "newcopy",
    "newdefault", "newex", "newfilebrowser", "newfolder", "newlines", "newobj", "newobject",
    "newobjects", "newpatcherview", "newpatchline", "newquery", "next", "nextline", "nextobject",
    "nextrecord", "nextview", "nfilters",
    /* 901-950 */
    "No", "noactivate", "nobox", "noclipse", "noclose", "noedit", "noeval", "nofloat",
    "nofontpanel", "nogrow", "nomad", "nomenu", "nominimize", "none", "nonomad", "normalheight",
    "normalwidth", "noscroll", "not", "notevalues", "", "notify", "notifyall", "notifyall_delete",
    "notifyall_new", "notitle", "nozoom", "nth", "number", "number_paint", "number_rowcomponent",
    "number_setvalue", "numfields", "nummidpoints", "numrecords", "numresults", "numrowschanged",
    "numtabs", "numviews", "numwindowviews", "ob_sym", "obex_container", "objargs", "object",
    "object_id", "objectcount", "objectfilename", "objectlist", "objectpalette",
    "objectview_doubleclick",
    /* 951-1000 */
    "objectview_selected", "objptr2index", "objtype", "obtrusiveerror", "offset",
    "offset_rowcomponent", "offset_setvalue", "offsetfrom", "offsetmidpoints", "okclose", "oksize",
    "one", "onoff", "opaque", "open", "openassoc", "openfile", "openinpresentation", "openquery",
    "openrect", "openweb", "optional", "optionsdirty", "order", "order_by", "orderbefore",
    "orderfront", "orientation", "outlet", "outletnum", "outline", "outmode", "output",
    "outputcount", "outputmatrix", "outputmode", "overdrive", "owner", "ownervis", "p", "paint",
    "paintsbackground", "palette_action", "palette_caption", "palette_category",
    "palette_numerical_order", "palette_order", "palette_protocount", "palette_tab_action",
    "parameter_enable",
    /* 1001-1050 */
    "parent", "parentclass", "parentpatcher", "parse", "parsefile", "paste", "pastefileintoobject",
    "pastefrom", "pastereplace", "patcher", "patchercomponent", "patchercontextmenu",
    "patchereditor", "patchername", "patchernotify", "patcherview", "patcherview_instances",
    "patcherview_invis", "patcherview_notify_locked", "patcherview_notify_presentation",
    "patcherview_vis", "patching_position", "patching_rect", "patching_size", "patchline", "path",
    "pattrstorage", "pclose", "pending", "pic", "pictctrl", "plane", "planecount", "planelink",
    "plugconfig", "plus", "png", "pointer", "popupmenu", "portenable", "position", "postname",
    "#B", "#D", "#N", "#P", "#X", "preferences", "preload", "presentation",
    /* 1051-1100 */
    "presentation_linecount", "presentation_position", "presentation_rect", "presentation_size",
    "preset", "preset_data", "preview", "preview_image", "previewheight", "previewimagedata",
    "prevobject", "print", "priority", "prototype", "prototype_binbuf", "prototypename", "psave",
    "pulsate", "pupdate", "quantifier", "quantifier_exists", "quantifiers", "quantize", "queries",
    "query", "query_selected", "querycontroller", "queryid", "querylist", "queryname",
    "querypreview", "querysearch", "quickmap", "quit", "quitting", "radial", "range", "rawfind",
    "rawwindsave", "rawwindsaveas", "read", "readonly", "realclass", "rebuilding", "recordbyindex",
    "recreate_invis", "recreate_vis", "rect", "rectangle", "rectangular",
    /* 1101-1150 */
    "red", "redostack", "redraw", "redrawcontents", "reference", "reffile", "refinequery",
    "refresh", "register", "remove", "removeattr", "removeattr_enable", "removeboxlayer",
    "removeclient", "removefrompresentation", "removelines", "removeobjects", "removesegment",
    "removeslot", "removewiretap", "rename", "renumberslot", "replace", "replaced_args",
    "reschedule", "reset", "resize", "resizeaction", "resized", "resizelimits", "resizenotify",
    "resolve_name", "resolve_raw", "resort", "resource", "respondtoclick", "restore",
    "restrict_dim", "restrict_planecount", "restrict_type", "result", "retain", "revealinfinder",
    "reverse", "rgb", "rgba", "rolename", "rotate", "rounded", "rowcolorchanged",
    /* 1151-1200 */
    "rowcomponent", "rowenabled", "rowhead", "rowheightchanged", "safebang", "safeclear",
    "samples", "save", "save2", "saveas", "saveboxprototype", "saved_object_attributes",
    "savefilepath", "savelasttab", "savequery", "saveto", "savewindow", "savingdefault", "scale",
    "script", "scrollanimatetime", "scrolloffset", "scrollorigin", "scrollposition",
    "scrollselectedobjectsintoview", "scrollto", "scrollviewtoshow", "search", "searchterm",
    "searchtext", "select", "selectallonedit", "selectbox", "selectcategory", "selectcell",
    "selectdropped", "selected", "selectedboxes", "selectedlines", "selectedrow",
    "selectedrow_contextual", "selfsave", "selmode", "send", "sendbackward", "sendbox",
    "sendboxmsg", "senderclasssym", "sendtoback", "session_usage_count",
    /* 1201-1250 */
    "set", "setall", "setassoc", "setatoms", "setattr", "setboxrect", "setcellunits",
    "setcellvalue", "setcontainedcomponent", "setdata", "setdefaults", "setdirty",
    "seteditboxcaretposition", "seteditboxhighlightedregion", "seteditview", "setfilter",
    "setflags", "setfont", "setglobalcoords", "setinfo", "setinfo_ex", "setmethod", "setmidpoint",
    "setpatcherattr", "setptr", "setrect", "setspecialrow", "settext", "setunitsym", "setvalue",
    "setvalueof", "setvaluetext", "setwindowrect", "setwindowsize", "setzorder", "shortcut",
    "show", "showcaption", "showdoc", "showfind", "showpreview", "showrecent", "showrow",
    "showsaveable", "showtarget", "shuffle", "signal", "sinceyesterday", "singleinspector", "size",
    /* 1251-1300 */
    "sizeboxes", "slot_definition", "slot_modified", "slots", "smpte", "snaptogrid", "sort",
    "sortablechanged", "sortcolumn", "sortdata", "sorted", "sorted_by_column", "source", "spacing",
    "special", "specialclick", "specialcount", "sql", "sql2", "sqlite", "sqlite_result",
    "sqlstring", "sr", "start", "startdrag", "startmoveboxes", "startpoint", "startprobe",
    "starttransaction", "startwindow", "state", "sticky_attr", "sticky_method", "stop", "store",
    "straighten", "straightend", "straightstart", "straightthresh", "string", "style", "sub",
    "subpatcher", "surfacebuffer", "svg", "swap", "swatches", "symbol", "sysqelem", "t",
    /* 1301-1350 */
    "tab_bgcolor", "table", "tabledata", "tag", "tags", "tapcontroller_show", "tapwindow",
    "target", "template", "tempo", "text", "text_commaseparated", "text_large", "text_onesymbol",
    "textchanged", "textcolor", "textfield", "textfile", "textmargins", "textstyle", "thismonth",
    "thisweek", "threadpriority", "threadsafe", "three", "ticks", "time", "timeobj",
    "timesigchanged", "timeupdate", "tinge", "title", "titleassoc", "tobinbuf", "toc", "today",
    "todictionary", "togworld", "tool", "tool_paint", "tool_rowcomponent", "tool_setvalue",
    "tool_sort", "toolbarheight", "toolbarid", "toolbars", "toolbarvisible", "top_inset",
    "topmost", "toppatcher",
    /* 1351-1400 */
    "topredoname", "topundoname", "trackaction", "transparent", "transport", "traverse",
    "triangle", "tutorial", "two", "twobytecomment", "type", "typed_usage_count", "typedwrapper",
    "typelink", "types", "underline", "understands", "undo", "undostack", "unimbed",
    "uninitialized", "unique", "unit", "units", "unlocked_iocolor", "unlockedinteraction", "unset",
    "up", "update", "update_metadata", "updatecommand", "updatecontent", "updatefind",
    "updatelookandfeel", "updatemenu", "updateprototypes", "updatequery", "updatequerydict",
    "updaterect", "url", "us-ascii", "usage_count", "usedslotlist", "useellipsis",
    "useimagebuffer", "usemax", "usemin", "user", "usercanget", "usercanset",
    /* 1401-1450 */
    "utf-16", "utf-16be", "utf-16le", "utf-8", "val", "value", "value_endchange",
    "value_rowcomponent", "valuebyindex", "varname", "varname_set", "varname_unset", "version",
    "videofile", "views", "viewspan", "vignette", "vis", "visibilitychanged", "visible",
    "visiblecanvasrect", "vol", "vpicture", "vpreset", "wantfree", "wantsreturn", "wantstab",
    "watch", "watchpoint_flags", "watchpoint_id", "wclose", "webpage", "weeks", "wind", "window",
    "windowbounds", "windowrect", "windsave", "wiretap", "withinlast", "wobjectname", "wordwrap",
    "workspace", "write", "writedictionary", "xmlfile", "years", "zero", "zoom", "zoombox",
    /* 1451-1454 */
    "zoomfactor", "zorder", "zzz", "Sans Serif",
};

// Null until a build has succeeded, then the address of the finished block for the rest of the
// run: the one store to it, in common_symbols_init, is reached only while it is still null. A
// caller may therefore keep the pointer it was given, since no later call swaps the table for
// another. The constructor is constexpr, so the variable is ready before any dynamic initialiser
// runs, and a static object elsewhere can ask for the table during its own construction.
std::atomic<t_symbol **> commonTable{nullptr};
// Held across the whole build, including the calls to sysmem_newptr, gensym and hate. A std::mutex
// can't be locked twice by one thread, so nothing reached from those calls may ask for the common
// symbols itself, or that thread would try to take a lock it already holds. Readers that find a
// finished table never touch it.
std::mutex commonTableBuildLock; // guards the building of commonTable

// Returns either a complete table or null, never a partly filled one, so the caller can publish
// the result without checking its contents. The block stays private to the building thread until
// then, which is why the words are written with plain assignments. The caller takes ownership of
// the block and must hold commonTableBuildLock; the function itself doesn't look at commonTable,
// so calling it twice would produce two separate tables.
t_symbol **buildCommonTable()
{
    // The extra word is for the version in word 0. With 1454 slots the block has 1455 words, which
    // is 11640 bytes where pointers take 8. Without the + 1, the last name, "Sans Serif" in slot
    // 1454, would be written one word past the end of the block.
    auto **table = reinterpret_cast<t_symbol **>(
        sysmem_newptr((COMMON_SYMBOLS_SLOTS + 1) * sizeof(t_symbol *)));
    // Nothing has been allocated or interned at this point, so there is nothing to undo. The null
    // return leaves commonTable null, and the next call to common_symbols_init tries the whole
    // build again.
    if (!table) {
        hate("no space for common symbols");
        return nullptr;
    }
    // Word 0 is a number dressed as a pointer and must never be dereferenced as a symbol. The
    // enumerator is first widened to an integer as wide as a pointer and only then reinterpreted,
    // so that a reader casting the word back to t_ptr_int gets 500 again. Code that walks the
    // table has to start at word 1.
    table[0] = reinterpret_cast<t_symbol *>(static_cast<t_ptr_int>(COMMON_SYMBOLS_VERSION));
    // Slots count from 1 and the name array from 0, hence the slot - 1 below: slot 1 takes entry
    // 0, "_preset", and slot 1454 takes entry 1453. The loop includes its upper bound because the
    // block has one word more than there are slots. Together with word 0 it writes every word of
    // the block, so the build doesn't depend on what the fresh memory held.
    for (int slot = 1; slot <= COMMON_SYMBOLS_SLOTS; ++slot) {
        // gensym gives the same symbol for the same text, so a repeated name costs a slot but no
        // second symbol: "delete" stands in slots 269 and 270, and both words hold the same
        // pointer. Dropping such a repeat would move each later name down by one and break code
        // that uses the slot numbers. A new name belongs at the end, with COMMON_SYMBOLS_SLOTS
        // raised to match; if the count is raised without a name, the array still compiles and its
        // last entry is a null pointer, which would be passed to gensym here.
        table[slot] = gensym(commonSymbolNames[slot - 1]);
        // One missing symbol gives up the whole table. Code that indexes by slot number has no
        // reason to test each word, so a null left in, say, slot 700 would surface far from here;
        // a null table shows up at the first use instead.
        if (!table[slot]) {
            // The block hasn't been published, so no other thread can be reading it and it can be
            // freed at once. Only the block goes: the symbols already interned for the earlier
            // slots are left as they are, and a later attempt will look them up again by name. The
            // free comes before hate so that the block is given back whatever that call does.
            sysmem_freeptr(table);
            hate("no space for common symbols");
            return nullptr;
        }
    }
    // Reached only with word 0 and all 1454 slots filled. From here the contents must be treated
    // as fixed, because the readers take no lock that a later change could be ordered against.
    return table;
}

} // namespace

// Safe to call repeatedly and from several threads at once: the table is checked without the lock,
// then checked again with it, and built only if both checks find none. The function returns
// nothing, so a failed build is seen only as a null from common_symbols_gettable. A failure isn't
// remembered, and each later call makes a fresh attempt. The header declares the function inside
// extern "C", and this definition takes its C linkage from that declaration, so the header has to
// stay included here.
void common_symbols_init(void)
{
    // The usual way out once the table exists, at the cost of one atomic load. Acquire pairs with
    // the release store below: a thread that sees the pointer also sees the words written before
    // it was stored. With a relaxed load here, a caller could go on to use the table without that
    // guarantee.
    if (commonTable.load(std::memory_order_acquire))
        return;
    // Threads that arrive during the first build wait here until it is finished, so when they
    // return the table is ready for them too, or the attempt has failed. The guard lets go of the
    // lock on every path out, also if something called during the build throws.
    std::lock_guard<std::mutex> guard(commonTableBuildLock);
    // The second check is needed because another thread may have built the table between the first
    // check and the lock. Suppose A and B both find null: A gets the lock, builds and stores, and
    // B, let in afterwards, finds the pointer and leaves. Without this check B would build a
    // second table and replace the first, which some callers may already hold and nobody would
    // free. Relaxed is enough for the load, since the mutex already orders it after A's store. If
    // the build returns null, storing it changes nothing.
    if (!commonTable.load(std::memory_order_relaxed))
        commonTable.store(buildCommonTable(), std::memory_order_release);
}

// Hands out the shared table itself, not a copy, so the caller must neither free it nor write to
// it: a changed word would be seen by all other users, with no lock to order the change. Index it
// with the slot number directly, as in table[1] for "_preset", without subtracting one. The result
// is null when the table couldn't be built, so it has to be tested before it is indexed.
t_symbol **common_symbols_gettable(void)
{
    // Makes the order of calls unimportant: a caller that comes before the start-up call to
    // common_symbols_init builds the table here and now, and pays for interning all the names on
    // its own thread. Later calls pass through with the quick check.
    common_symbols_init();
    // Loaded afresh because common_symbols_init returns no pointer. Acquire is needed here as
    // well, since this is the load whose result the caller will follow, and the table may have
    // been stored by another thread.
    return commonTable.load(std::memory_order_acquire);
}

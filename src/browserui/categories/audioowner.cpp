/* The audio owner, "browser_audio": sound files narrowed by a duration range slider instead
   of tabs, an "Include Built-in Content" option, details of a file's format, length and
   channels, and playback on demand through a hidden patcher of the audio extension's objects.
   Metadata is parsed once per file in the base query; each row gets a clone, so the table's
   entry can be replaced while rows live. The position and the end of a file arrive through
   the scheduler, so what they change is guarded; the progress reaches the circle on the main
   thread through the refresh queue element. */

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browserui/categories/durationmap.h"
#include "toolkit/playcirclecomponent.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/categories/uiownerkit.h"
#include "browserui/categories/uiowners.h"
#include "browserui/panel/viewswitch.h"
#include "data/jsonblobs.h"
#include "box/jbox.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/soundfileheader.h"
#include "graphics/jgraphics.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"
#include "time/mainqueue.h"

namespace zov::browserui {

namespace {

using zov::browser::OwnerTexts;

char g_audioIncludeBuiltIn = 1; /* the preference "audiobrowser_factorycontent"; main thread */
/* The slider's last values, which every new owner copies; main thread. */
int32_t g_low = 25;
int32_t g_high = 75;
// Null until audioowner_initclass has run, which also makes it the guard against registering the
// class twice.
t_class *g_audioClass = nullptr;
t_class *g_bbbang = nullptr;

/* What the scheduler's notifications change and the main thread reads. */
struct Playback {
    std::mutex lock; /* guards the fields below */
    // The idle marker stored by audio_new means that nothing is loaded. Symbols are unique per
    // text, so the file comparisons made with this field are plain pointer comparisons.
    t_symbol *current = nullptr;
    // Zero also tells audio_resume that the current file has not moved yet, so it is started
    // rather than resumed.
    double position = 0.0;
    // In milliseconds. A file whose length cannot be read leaves the previous value here.
    double length = 0.0;
    // True from the moment one file replaces another until the old file's end bang or the next
    // refresh. While it is set, an end bang is taken as the old file's and does not clear current.
    bool switching = false;
};

// The leading part of the owner. The class attributes are registered with offsets into this
// struct, and those offsets hold for AudioOwner only as long as lead stays its first member.
struct AudioLead {
    t_object ob;
    t_atom_long rowheight;
    t_symbol *label;
    t_symbol *description;
    t_symbol *omnistring;
    t_symbol *prefix;
};

// The object system allocates this as raw memory and runs no constructors, so the C++ containers,
// the lock and the safe pointer are held through plain pointers that audio_new creates and
// audio_free deletes. A new member with a constructor needs the same treatment.
struct AudioOwner {
    AudioLead lead;
    t_symbol *kind;
    t_object *preview;
    t_object *player;
    // The objects inside their boxes, not the boxes themselves; the boxes belong to the preview
    // patcher. The position box is the exception, kept as a box because it is the sender of its
    // own notifications.
    t_object *output;
    t_object *positionBox;
    t_object *slider;
    t_object *endDetector;
    Playback *playback;
    // The circle of the row that was last started. Rows can go while their file plays, and the
    // safe pointer then reads as null instead of dangling.
    juce::Component::SafePointer<zov::toolkit::PlayCircleComponent> *component;
    // Parsed metadata by file name; the map owns the dictionaries. Two rows with the same file
    // name share one entry, and the later one wins.
    std::map<t_symbol *, t_dictionary *> *metadata;
    t_qelem *refresh;
    // Set by audio_finalize, after which audio_basequery offers no further query.
    char basedone;
    char include;
    char multiselect;
    // Slider ends from 0 to 127, not durations; durationForSlider converts them when a query's
    // range is built.
    int32_t low;
    int32_t high;
    t_object *panel;
    OptionBoxes *option;
    std::vector<t_object *> *labels;
    OwnerTexts *texts;
};


void sendSymbol(t_object *x, const char *message, t_symbol *value)
{
    if (!x)
        return;
    t_atom a;
    atom_setsym(&a, value);
    object_method_typed(x, gensym(message), 1, &a, nullptr);
}

// A box that sits in a patcher has to be removed through that patcher, which would otherwise keep
// a pointer to it. One without a patcher is freed directly.
void deleteBox(t_object *box)
{
    if (!box)
        return;
    if (t_object *patcher = jbox_get_patcher(box))
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(patcher), box);
    else
        object_free(box);
}

/* The progress of a position in a length; a length that is not positive and finite, or a
   result that is not finite, gives 0. */
double progressOf(double position, double length)
{
    // Written as a negated comparison so that a NaN length is caught too; length <= 0 would let it
    // through. For a good length, position 500 of 2000 gives 0.25.
    if (!(length > 0) || !std::isfinite(length))
        return 0.0;
    const double p = position / length;
    return std::isfinite(p) ? p : 0.0;
}

// Runs on the main thread from the queue element, so several position changes in between can end
// in one repaint that shows the newest values.
void audio_refresh(AudioOwner *x)
{
    zov::toolkit::PlayCircleComponent *circle = x->component->getComponent();
    if (!circle)
        return;
    double progress = 0.0;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> hold(x->playback->lock);
        // Clears a switch whose old file sent no end bang. Left set, the flag would make
        // audio_notify ignore the new file's own end.
        x->playback->switching = false;
        progress = progressOf(x->playback->position, x->playback->length);
        stopped = x->playback->current == gensym("");
    }
    // The circle is touched only after the lock is released, so the scheduler never waits for
    // drawing. Progress is set first because a stopped file then resets the circle as its last
    // step.
    circle->setProgress(progress);
    if (stopped)
        circle->reset();
}

t_object *audio_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<AudioOwner *>(object_alloc(g_audioClass));
    if (!x)
        return nullptr;
    x->lead.rowheight = 22;
    x->lead.label = gensym_tr("Audio");
    x->lead.description = gensym_tr("audio files");
    x->lead.omnistring = gensym("kind:audio factory:true");
    x->lead.prefix = gensym("");
    x->kind = gensym("audiofile");
    x->playback = new Playback;
    x->playback->current = gensym("");
    x->component = new juce::Component::SafePointer<zov::toolkit::PlayCircleComponent>;
    x->metadata = new std::map<t_symbol *, t_dictionary *>;
    x->refresh = qelem_new(x, zov::asMethod(&audio_refresh));
    // Copies the shared settings, so a new owner opens with the choices last made in another one.
    x->include = g_audioIncludeBuiltIn;
    x->multiselect = 1;
    x->low = g_low;
    x->high = g_high;
    x->option = new OptionBoxes;
    x->labels = new std::vector<t_object *>;
    x->texts = new OwnerTexts;
    return &x->lead.ob;
}

void audio_free(AudioOwner *x)
{
    // The refresh reads both component and playback, so its queue element goes before either is
    // deleted.
    qelem_free(x->refresh);
    freeOptionBoxes(*x->option);
    deleteBox(x->slider);
    for (t_object *label : *x->labels)
        deleteBox(label);
    // Freeing the preview patcher takes its boxes with it, including the player and output
    // objects. It must come before the playback record is deleted, since notifications from those
    // boxes lock that record.
    if (x->preview)
        object_free(x->preview);
    for (auto &entry : *x->metadata)
        object_free(entry.second);
    delete x->metadata;
    delete x->component;
    delete x->playback;
    delete x->option;
    delete x->labels;
    delete x->texts;
}

// Offers one query, for index 0, and only until audio_finalize has run; a null sql says there is
// none. The text is a constant, so the caller must neither change nor free it.
long audio_basequery(AudioOwner *x, long n, char **sql)
{
    if (!sql)
        return 0;
    *sql = nullptr;
    if (n == 0 && !x->basedone)
        *sql = const_cast<char *>("SELECT _filename, _path, _meta FROM _things WHERE _status = '' AND _kind IS 'audiofile'");
    return 0;
}

// Takes the columns in the order of audio_basequery: field 0 is the key, field 2 the metadata
// text. A row with either missing leaves no entry, and audio_filter later drops files without one.
long audio_baseresult(AudioOwner *x, long, long, long fieldcount, char **fields)
{
    if (fieldcount < 3 || !fields || !fields[0] || !fields[2])
        return 0;
    /* Metadata is a JSON object; any other text, a JSON array included, is none. */
    const std::string meta = fields[2];
    const size_t start = meta.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || meta[start] != '{')
        return 0;
    t_dictionary *d = dictionary_new();
    // The size passed includes the terminating null, hence the + 1. On failure the half-filled
    // dictionary is still ours and is freed here.
    if (dictionary_deserializeblob(d, static_cast<long>(meta.size()) + 1, meta.c_str()) != ZOV_ERR_NONE) {
        object_free(d);
        return 0;
    }
    // A reference into the map: a new key starts as null, and a repeated file name has its old
    // dictionary freed before the new one takes the slot.
    t_dictionary *&slot = (*x->metadata)[gensym(fields[0])];
    if (slot)
        object_free(slot);
    slot = d;
    return 0;
}

long audio_finalize(AudioOwner *x)
{
    x->basedone = 1;
    return 0;
}

long audio_filtertab(AudioOwner *, t_dictionary **tabs)
{
    if (!tabs)
        return 0;
    // Ranges in milliseconds that follow the test in audio_filter: the minimum is included, the
    // maximum is not, and a maximum of 0 means no upper limit. A file of exactly 2000 is therefore
    // in Samples and not in Hits, while All, with both at 0, switches the duration test off.
    const struct {
        const char *label;
        double min, max;
    } ranges[] = {{"All", 0, 0},           {"Impulses", 0, 1000}, {"Hits", 1000, 2000},
                  {"Samples", 2000, 3000}, {"Loops", 3000, 5000}, {"Recordings", 5000, 0}};
    std::vector<t_atom> list;
    for (const auto &r : ranges) {
        t_atom a;
        atom_setobj(&a, dictionary_sprintf("@label %s @minduration %.2f @maxduration %.2f", r.label, r.min, r.max));
        list.push_back(a);
    }
    *tabs = dictionary_new();
    dictionary_appendatoms(*tabs, gensym("tabs"), static_cast<long>(list.size()), list.data());
    dictionary_appendlong(*tabs, gensym("defaultvalue"), 0);
    return 0;
}

// Turns the slider into the range that audio_filter reads back from its extra dictionary. The ends
// cross over: the high slider value supplies the minimum duration and the low one the maximum.
long audio_ouc_dictionary(AudioOwner *x, long, long, t_dictionary **extra)
{
    if (extra)
        *extra = dictionary_sprintf("@minduration %.2f @maxduration %2f", durationForSlider(x->high),
                                    durationForSlider(x->low));
    return 0;
}

// Selects the file name first and the display name second, the order audio_filter relies on. A
// null text filters like an empty one. Duration is not part of the SQL; it is tested row by row in
// audio_filter.
long audio_query(AudioOwner *x, t_symbol *text, t_dictionary *, char **sql)
{
    return zov::browser::handOut(x->texts->sql,
                                 "SELECT _filename, _name FROM _things WHERE _status = '' AND _kind IS 'audiofile' " +
                                     zov::browser::filterCondition("_filename", text ? text->s_name : "", 0) + " " +
                                     factoryCondition(x->include) + " ORDER BY _name",
                                 sql);
}

// Reads a number stored either as a float or as an integer, trying the float first. A null
// dictionary, a missing key or another type gives 0, so callers cannot tell these from a stored 0.
double number(t_dictionary *d, const char *key)
{
    double value = 0;
    if (d && dictionary_getfloat(d, gensym(key), &value) == ZOV_ERR_NONE)
        return value;
    t_atom_long whole = 0;
    if (d && dictionary_getlong(d, gensym(key), &whole) == ZOV_ERR_NONE)
        return static_cast<double>(whole);
    return 0;
}

long audio_filter(AudioOwner *x, long, long fieldcount, char **fields, t_dictionary *extra, char **display,
                  char *skip, t_dictionary **metadata, t_symbol **kind)
{
    const double min = number(extra, "minduration");
    const double max = number(extra, "maxduration");
    const auto found = x->metadata->find(gensym(fieldAt(fieldcount, fields, 0)));
    bool accepted = found != x->metadata->end();
    // With both limits at 0 any file that has metadata passes. Otherwise, for 1000 to 2000, a
    // duration of 1000 is accepted and 2000 is not; a file without a duration counts as 0 and
    // fails any minimum above 0.
    if (accepted && (min != 0 || max != 0)) {
        const double duration = number(found->second, "duration");
        accepted = duration >= min && (max == 0 || duration < max);
    }
    if (!accepted) {
        if (skip)
            *skip = 1;
        return 0;
    }
    zov::browser::handOut(x->texts->display, fieldAt(fieldcount, fields, 1), display);
    if (kind)
        *kind = gensym("audiofile");
    // The row gets a clone because audio_baseresult may free and replace the table's dictionary
    // while the row is still in use.
    if (metadata)
        *metadata = dictionary_clone(found->second);
    return 0;
}

/* The translated format filled in. */
template <typename... Args>
std::string translated(const char *format, Args... args)
{
    // The translated text is itself the format, so a translation has to keep the same conversions
    // in the same order as the original.
    const char *f = str_tr(format);
    // The first pass only measures and the second writes. A size of 0 or an error gives an empty
    // string. The arguments are read twice, so text passed as a pointer has to outlive the whole
    // call.
    const int size = std::snprintf(nullptr, 0, f, args...);
    std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(out.data(), out.size() + 1, f, args...);
    return out;
}

// Durations are stored in milliseconds, so 1500 is shown as 1.5 seconds. The file name and the
// format are escaped because the result is markup. Missing metadata shows as Unknown, a length of
// 0.0 and 0 channels.
long audio_makedetails(AudioOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    t_dictionary *metadata = rowMetadata(row);
    const char *format = dictionaryText(metadata, "format");
    const long channels = static_cast<long>(number(metadata, "channels"));
    std::string details = std::string(str_tr("Name: ")) + zov::browser::markupEscaped(zov::browser::rowFilename(row).c_str()) + "<br/><br/>" +
                          translated("Format: %s<br/>", zov::browser::markupEscaped(format ? format : "Unknown").c_str()) +
                          translated("Length: %.1f seconds<br/>", number(metadata, "duration") / 1000);
    if (channels == 1)
        details += str_tr("Mono");
    else if (channels == 2)
        details += str_tr("Stereo");
    else
        details += translated("%d Channels", static_cast<int>(channels));
    return zov::browser::handOut(x->texts->details, std::move(details), text) | clearFree(mustfree);
}

// Builds the hidden player once per owner. The player's first two outlets feed the output, its
// third is the position, sampled by snapshot~ every 200 ms into the number box, and its fourth
// bangs the end detector. The number box and the detector then notify the owner, which is how
// playback state gets out of the patcher.
void makePreviewPatcher(AudioOwner *x)
{
    t_dictionary *d = dictionary_sprintf("@defrect 0 0 100 100 @title preview @isolateaudio 1");
    t_atom a;
    atom_setobj(&a, d);
    x->preview = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // The atom only points at the dictionary, so it can be freed only once the patcher has been
    // created from it.
    object_free(d);
    if (!x->preview)
        return;
    t_object *player = newobject_sprintf(x->preview, "@zovclass newobj @patching_rect 0 0 100 15 @text \"sfplay~ 2 120000 1\"");
    t_object *output = newobject_sprintf(x->preview, "@zovclass newobj @patching_rect 0 20 100 15 @text dac~");
    t_object *snapshot = newobject_sprintf(x->preview, "@zovclass newobj @patching_rect 0 40 100 15 @text \"snapshot~ 200\"");
    x->positionBox = newobject_sprintf(x->preview, "@zovclass %s @patching_rect 0 60 100 15", browserBoxClass("flonum"));
    t_object *end = newobject_sprintf(x->preview, "@zovclass newobj @patching_rect 0 80 100 15 @text bbbang");
    x->player = player ? jbox_get_object(player) : nullptr;
    x->output = output ? jbox_get_object(output) : nullptr;
    x->endDetector = end ? jbox_get_object(end) : nullptr;
    // Attaching makes audio_notify receive this box's changes; without it the position would never
    // leave the patcher.
    if (x->positionBox)
        object_attach_byptr_register(&x->lead.ob, x->positionBox, gensym("box"));
    if (x->endDetector)
        object_attach_byptr_register(&x->lead.ob, x->endDetector, gensym("box"));
    auto *patcher = reinterpret_cast<t_jpatcher *>(x->preview);
    jpatcher_connectobj(patcher, player, 0, output, 0, 0, 0, 0);
    jpatcher_connectobj(patcher, player, 1, output, 1, 0, 0, 0);
    jpatcher_connectobj(patcher, player, 2, snapshot, 0, 0, 0, 0);
    jpatcher_connectobj(patcher, snapshot, 0, x->positionBox, 0, 0, 0, 0);
    jpatcher_connectobj(patcher, player, 3, end, 0, 0, 0, 0);
    // The boxes are attached by now and may already notify from the scheduler, so even this
    // initial state is written under the lock.
    std::lock_guard<std::mutex> hold(x->playback->lock);
    x->playback->current = gensym("");
    x->playback->position = 0;
}

// Each call makes a new circle, while the hidden patcher is made on the first call and shared by
// them all. The owner keeps no pointer to the circle here; audio_resume records it once it is
// played.
long audio_createpreviewcomponent(AudioOwner *x, t_object *, void **component)
{
    if (!component)
        return 0;
    if (!x->preview)
        makePreviewPatcher(x);
    *component = static_cast<juce::Component *>(new zov::toolkit::PlayCircleComponent(&x->lead.ob));
    return 0;
}

/* The audio engine's sample rate; 44100 when it does not answer with a positive, finite one. */
double engineRate()
{
    double rate = 0;
    // The audio engine is found through the object bound to the symbol dsp; with nothing bound
    // there, the fallback rate is used.
    if (auto *dsp = static_cast<t_object *>(gensym("dsp")->s_thing)) {
        t_atom rv;
        atom_setlong(&rv, 0);
        if (object_method_typed(dsp, gensym("getsr"), 0, nullptr, &rv) == ZOV_ERR_NONE)
            rate = atom_getfloat(&rv);
    }
    return rate > 0 && std::isfinite(rate) ? rate : 44100.0;
}

/* The current file's length in milliseconds, or the last one when it cannot be read. */
void readLength(AudioOwner *x, t_symbol *file)
{
    // The lookup may write the name it found back into its argument, so it gets a local copy and
    // not the symbol's shared text.
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof name, "%s", file->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    t_soundfileinfo info{};
    if (soundfile_info(name, path, type, &info) != 0)
        return;
    // Only the frame count is needed, but the call also hands over these two blocks, and they have
    // to be freed.
    sysmem_freeptr(info.inst);
    sysmem_freeptr(info.mark);
    // The divisor is the engine's rate, not one read from the file: 88200 frames at 44100 give
    // 2000 ms. The lock is taken only afterwards, so file access never holds up the scheduler.
    const double length = static_cast<double>(info.frames) * 1000.0 / engineRate();
    std::lock_guard<std::mutex> hold(x->playback->lock);
    x->playback->length = length;
}

// Continues the current file or switches to another one. A file that has played to its end is no
// longer current, so playing it again takes the switching path and opens it afresh.
long audio_resume(AudioOwner *x, t_symbol *file, zov::toolkit::PlayCircleComponent *component)
{
    /* A row without a file name (its circle has the empty id) has nothing to play: its circle
       shows play again rather than a pause of nothing. */
    if (!file || !*file->s_name) {
        if (component)
            component->reset();
        return 0;
    }
    bool same = false, paused = false, hadFile = false;
    {
        std::lock_guard<std::mutex> hold(x->playback->lock);
        x->playback->switching = false;
        same = file == x->playback->current;
        paused = x->playback->position != 0;
        hadFile = x->playback->current != gensym("");
        // Clicking B while A is loaded sets switching and makes B current with position 0. If
        // opening B then makes A end, audio_notify finds switching set and leaves B in place. With
        // nothing loaded before, no old end is expected and the flag stays false.
        if (!same) {
            x->playback->switching = hadFile;
            x->playback->current = file;
            x->playback->position = 0;
        }
    }
    if (same) {
        if (paused)
            object_method(x->player, gensym("resume"));
        else
            sendLong(x->player, "int", 1);
        return 0;
    }
    // audio_close turns the output off, so it is turned on again for each newly opened file. The
    // state above is stored before these messages, since they can set off notifications that read
    // it.
    sendLong(x->output, "int", 1);
    sendSymbol(x->player, "open", file);
    sendLong(x->player, "int", 1);
    readLength(x, file);
    zov::toolkit::PlayCircleComponent *old = x->component->getComponent();
    // The previous row's circle goes back to showing play; when the same circle starts another
    // file, it must not be reset.
    if (old && old != component)
        old->reset();
    *x->component = component;
    return 0;
}

// Keeps current and position, which is what lets the next audio_resume of this file continue from
// where it stopped.
long audio_pause(AudioOwner *x)
{
    object_method(x->player, gensym("pause"));
    return 0;
}

void makeLabels(AudioOwner *x, t_object *patcher, const t_rect *area)
{
    // The grey is what the labels use when the named colour is not found.
    t_jrgba on{0.8, 0.8, 0.8, 1}, off{};
    jcolor_getcolor(gensym("patcherbrowser_results_textcolor"), &on, &off);
    // Places five labels, at slider steps 15, 39, 63, 87 and 111. The - 10 centres a box 20 high
    // on its step: in an area 254 high, step 63 lies 126 below the top, so its box starts at 116.
    for (long k = 15; k <= 111; k += 24) {
        const std::string text = durationLabel(k);
        if (t_object *label = newobject_sprintf(
                patcher,
                "@zovclass %s @patching_rect %.2f %.2f %.2f %.2f @textcolor %.2f %.2f %.2f %.2f @text \"%s\" "
                "@fontsize 11 @fontface %s",
                browserBoxClass("comment"), area->x + 32, area->y + k / 127.0 * area->height - 10, area->width - 32, 20.0, on.red, on.green,
                on.blue, on.alpha, text.c_str(), systemfontname()))
            x->labels->push_back(label);
    }
}

// The first call with a patcher creates the slider and its labels; later calls only move the
// slider, until audio_close removes both and the next layout builds them again.
long audio_filtertab_layout(AudioOwner *x, t_object *panel, t_object *patcher, t_object *, t_rect *area)
{
    x->panel = panel;
    if (!area)
        return 0;
    if (x->slider) {
        t_atom rect[4];
        atom_setfloat(rect, area->x);
        atom_setfloat(rect + 1, area->y);
        atom_setfloat(rect + 2, 30);
        atom_setfloat(rect + 3, area->height);
        object_attr_setvalueof(x->slider, gensym("patching_rect"), 4, rect);
        return 0;
    }
    if (!patcher)
        return 0;
    x->slider = newobject_sprintf(patcher,
                                  "@zovclass %s @patching_rect %.2f %.2f %.2f %.2f @bgcolor 0 0 0 0 @fgcolor "
                                  "0.596 0.62 0.33 1. @bordercolor 1. 1. 1. 1.",
                                  browserBoxClass("rslider"), area->x, area->y, 30.0, area->height);
    if (!x->slider)
        return 0;
    t_atom values[2];
    // The stored range is set before the slider is attached, so restoring it does not come back
    // through audio_notify as a user's move and start a query.
    atom_setlong(values, x->low);
    atom_setlong(values + 1, x->high);
    object_method_typed(x->slider, gensym("set"), 2, values, nullptr);
    object_attach_byptr_register(&x->lead.ob, x->slider, gensym("box"));
    makeLabels(x, patcher, area);
    return 0;
}

long audio_option_layout(AudioOwner *x, t_object *panel, t_object *patcher, t_object *, t_rect *area)
{
    x->panel = panel;
    // The checkbox is made once and kept until audio_close; every layout then sets it to the
    // owner's current choice.
    if (!x->option->checkbox)
        *x->option = makeOptionCheckbox(patcher, area, 3, 22, 4, 20, "Include Built-in Content", &x->lead.ob);
    setCheckbox(x->option->checkbox, x->include);
    return 0;
}

// Stores the new ends for this owner and for later ones, then has the panel query again. Values
// outside 0 to 127 are pulled to the nearest end, so -5 becomes 0 and 130 becomes 127.
void sliderMoved(AudioOwner *x, t_object *slider)
{
    const std::vector<t_atom> value = controlValue(slider);
    if (value.size() < 2)
        return;
    auto clamp = [](t_atom_long v) { return static_cast<int32_t>(v < 0 ? 0 : v > 127 ? 127 : v); };
    x->low = g_low = clamp(atom_getlong(&value[0]));
    x->high = g_high = clamp(atom_getlong(&value[1]));
    if (x->panel)
        object_method(x->panel, gensym("initquery"));
}

// Can run in the scheduler, so it only stores the position and queues audio_refresh; the circle
// itself is left to the main thread. An unchanged position queues nothing.
void positionChanged(AudioOwner *x, t_object *box)
{
    const std::vector<t_atom> value = controlValue(box);
    if (value.empty())
        return;
    const double position = atom_getfloat(value.data());
    {
        std::lock_guard<std::mutex> hold(x->playback->lock);
        if (position == x->playback->position)
            return;
        x->playback->position = position;
    }
    qelem_set(x->refresh);
}

long audio_notify(AudioOwner *x, t_symbol *, t_symbol *message, t_object *sender, void *)
{
    // Boxes that have not been made are null here, so a null sender would match one of them in the
    // comparisons below.
    if (!sender)
        return 0;
    if (sender == x->endDetector && message == gensym("bbbang")) {
        {
            std::lock_guard<std::mutex> hold(x->playback->lock);
            // An end during a switch belongs to the file being replaced; otherwise the current
            // file has finished and becomes idle. Either way the flag is used up, so the next end
            // counts.
            if (!x->playback->switching)
                x->playback->current = gensym("");
            x->playback->switching = false;
        }
        qelem_set(x->refresh);
        return 0;
    }
    if (message != gensym("modified"))
        return 0;
    if (sender == x->positionBox)
        positionChanged(x, sender);
    else if (sender == x->slider)
        sliderMoved(x, sender);
    else if (sender == x->option->checkbox)
        includeChanged(sender, &x->include, &g_audioIncludeBuiltIn, x->panel, false);
    return 0;
}

// Stops playback and removes the boxes placed in the panel's patcher, but keeps the preview
// patcher and the parsed metadata for the next opening. The slider pointer and the label list are
// cleared because audio_free and the next layout go through them again.
long audio_close(AudioOwner *x)
{
    object_method(x->player, gensym("pause"));
    sendLong(x->output, "int", 0);
    deleteBox(x->slider);
    x->slider = nullptr;
    for (t_object *label : *x->labels)
        deleteBox(label);
    x->labels->clear();
    *x->component = nullptr;
    {
        std::lock_guard<std::mutex> hold(x->playback->lock);
        x->playback->position = 0;
        // With no current file, the next audio_resume opens its file from the start, even if it is
        // the one that was just paused.
        x->playback->current = gensym("");
    }
    freeOptionBoxes(*x->option);
    return 0;
}

void *bbbang_new() { return object_alloc(g_bbbang); }

// Turns the bang at the end of a file, which exists only inside the patcher, into a notification
// that reaches the attached owner outside it.
void bbbang_bang(t_object *x) { object_notify(x, gensym("bbbang"), nullptr); }

} // namespace

// Repeated calls do nothing once the class exists. The class pointer is stored before the owner is
// registered, because audio_new allocates from it.
void audioowner_initclass()
{
    if (g_audioClass)
        return;
    t_class *c = newUiOwnerClass("audio_categoryowner", zov::asMethod(&audio_free), sizeof(AudioOwner),
                                 {{"rowheight", "long", offsetof(AudioLead, rowheight)},
                                  {"label", "symbol", offsetof(AudioLead, label)},
                                  {"description", "symbol", offsetof(AudioLead, description)},
                                  {"omnistring", "symbol", offsetof(AudioLead, omnistring)},
                                  {"prefix", "symbol", offsetof(AudioLead, prefix)},
                                  {"kind", "symbol", offsetof(AudioOwner, kind)},
                                  {"multiselect", "char", offsetof(AudioOwner, multiselect)}},
                                 false);
    addMethod(c, zov::asMethod(&audio_basequery), "basequery");
    addMethod(c, zov::asMethod(&audio_baseresult), "baseresult");
    addMethod(c, zov::asMethod(&audio_finalize), "finalize");
    addMethod(c, zov::asMethod(&audio_filtertab), "filtertab");
    addMethod(c, zov::asMethod(&audio_ouc_dictionary), "ouc_dictionary");
    addMethod(c, zov::asMethod(&audio_query), "query");
    addMethod(c, zov::asMethod(&audio_filter), "filter");
    addMethod(c, zov::asMethod(&audio_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&audio_createpreviewcomponent), "createpreviewcomponent");
    addMethod(c, zov::asMethod(&audio_filtertab_layout), "filtertab_layout");
    addMethod(c, zov::asMethod(&audio_option_layout), "option_layout");
    addMethod(c, zov::asMethod(&audio_resume), "resume");
    addMethod(c, zov::asMethod(&audio_pause), "pause");
    addMethod(c, zov::asMethod(&audio_notify), "notify");
    addMethod(c, zov::asMethod(&audio_close), "close");
    class_register(gensym("nobox"), c);
    g_audioClass = c;
    defineFactoryPreference("audiobrowser_factorycontent", "Audio Browser Built-in Content", &g_audioIncludeBuiltIn);
    categoryowner_register(gensym("browser_audio"), &audio_new);
    if (!g_bbbang) {
        /* It sits in an object box of the preview patcher, so it lives where boxes find classes. */
        g_bbbang = class_new("bbbang", zov::asMethod(&bbbang_new), nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(g_bbbang, zov::asMethod(&bbbang_bang), "bang", 0);
        class_register(gensym("box"), g_bbbang);
    }
}

} // namespace zov::browserui

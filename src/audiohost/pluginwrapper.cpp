/* Creation, freeing, processing and the plug-in's parameters, programs and presets; the
   editor messages are editormessages.cpp's. */
#include "audiohost/pluginwrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "audiohost/audiowrapper.h"
#include "audiohost/directmethods.h"
#include "audiohost/editormessages.h"
#include "audiohost/midievents.h"
#include "audiohost/modulecheck.h"
#include "audiohost/pluginformats.h"
#include "audiohost/toolkitadditions.h"
#include "audiohost/wrapperinterface.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"

namespace zov::audiohost {

/* What "perform" works with, made by the prepare so that processing allocates nothing. */
struct PerformState {
    // Stays 0 until the first prepare succeeds, and jpluginwrapper_perform hands nothing to the
    // plug-in while it is 0. After that it is the longest chunk process may pass on, since scratch
    // is sized to it.
    int preparedSamples = 0;
    int channelCount = 0;                  /* the plug-in's larger channel count at prepare */
    std::vector<float *> channels;         /* the channel pointers handed to the plug-in */
    juce::AudioBuffer<float> scratch;      /* cleared channels the engine did not give */
    juce::AudioBuffer<float> audio;        /* refers to `channels`, never owns samples */
    juce::MidiBuffer midi;
    // Stands in for `channels` when the plug-in has no channels at all: an empty vector's data()
    // may be null, while the audio buffer still wants an array to point at.
    float *none[1] = {nullptr};
};

namespace {

// The two flags together close an attribute to setting, both by code and by the user; reading
// still works.
constexpr long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
// Rate and block size are provisional, used just to create the instance. The engine's real values
// arrive with setSampleRateAndVectorSize, and no audio is processed before that.
constexpr int initialRate = 44100;
constexpr int initialBlockSize = 512;
/* Bytes a MIDI buffer needs for one short event: position, size and three bytes. */
constexpr size_t bytesPerEvent = sizeof(int32_t) + sizeof(uint16_t) + 3;

// Set once the class is registered. While it is null, jpluginwrapper_initclass still has work to
// do; afterwards that call returns at once.
t_class *g_wrapperClass = nullptr;

// Gives a borrowed pointer, null once freeing has taken the plug-in out. Loading it does not raise
// `inperform`, so freeing does not wait for a message that uses it: messages must not run at the
// same time as jpluginwrapper_free.
juce::AudioPluginInstance *pluginOf(t_jpluginwrapper *x) { return x ? x->plugin.load() : nullptr; }

/* Who answers the user preset messages: the format's preset files, else the plug-in itself. */
UserPresetProcessor *userPresets(t_jpluginwrapper *x, juce::AudioPluginInstance &p)
{
    return x->presetfiles ? x->presetfiles : userPresetsOf(p);
}
// Decides how a preset is kept. When true, savePresetFile and loadPresetFile pass the name on as a
// user preset's name; when false, they read and write a file of raw state themselves.
bool savesUserPresets(t_jpluginwrapper *x, juce::AudioPluginInstance &p)
{
    UserPresetProcessor *presets = userPresets(x, p);
    return presets && presets->canSaveUserPresets();
}

// Interning gives the characters a life beyond the juce::String, which is usually a temporary that
// dies at the end of the caller's statement.
const char *text(const juce::String &s) { return gensym(s.toRawUTF8())->s_name; }

void postError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The format is translated first and filled in second, so a translation must keep the same
// conversions in the same order. Lines longer than 2047 characters are cut.
void postError(const char *format, ...)
{
    char translated[1024];
    snprintf(translated, sizeof translated, "%s", str_tr(format));
    char line[2048];
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(line, sizeof line, translated, args);
#pragma GCC diagnostic pop
    va_end(args);
    // The finished line goes through "%s" so that a percent sign in a file name or in the
    // plug-in's own error text is not read as a conversion.
    error("%s", line);
}

// Bounds are checked on the full long before the index is narrowed to int, so a huge index cannot
// wrap round to a valid one. A null plug-in and a bad index both give null, which callers treat as
// "no such parameter".
juce::AudioProcessorParameter *parameterAt(juce::AudioPluginInstance *p, long index)
{
    if (!p || index < 0 || index >= p->getParameters().size())
        return nullptr;
    return p->getParameters()[int(index)];
}

/* The plug-in's state as its preset forms have it: the whole bank, or the current program. */
juce::MemoryBlock stateOf(juce::AudioPluginInstance *p, long bank)
{
    juce::MemoryBlock block;
    if (bank)
        p->getStateInformation(block);
    else
        p->getCurrentProgramStateInformation(block);
    return block;
}

// The size is narrowed to int, so callers must keep it within INT32_MAX: loadPresetFile checks the
// file's length, and plausibleBase64State checks the declared count.
void restoreState(juce::AudioPluginInstance *p, long bank, const void *data, size_t size)
{
    if (bank)
        p->setStateInformation(data, int(size));
    else
        p->setCurrentProgramStateInformation(data, int(size));
}

/* The toolkit's base-64 form is "<byte count>.<six-bit groups>" over its own alphabet, and its
   decoder sizes the block by the count before it reads a group, skipping characters it does
   not know. A count that is not plain decimal or is more than the groups that follow can
   hold, and a group character outside the alphabet, are refused before the decoder runs. */
bool plausibleBase64State(const char *text)
{
    const char *dot = std::strchr(text, '.');
    // At least one and at most ten digits may stand before the dot. Ten digits reach 9999999999 at
    // most, so the sum below cannot overflow 64 bits.
    if (!dot || dot == text || dot - text > 10)
        return false;
    uint64_t count = 0;
    for (const char *c = text; c < dot; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        count = count * 10 + uint64_t(*c - '0');
    }
    static constexpr const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const size_t groups = std::strlen(dot + 1);
    // strspn stops at the first character outside the alphabet, so a span shorter than the text
    // means a foreign character is in it.
    if (std::strspn(dot + 1, alphabet) != groups)
        return false;
    // Each group character carries six bits. "3.AAAA" passes, as 3 * 8 = 24 bits fit in 4 * 6 =
    // 24; "4.AAAA" needs 32 and is refused.
    return count <= uint64_t(INT32_MAX) && count * 8 <= uint64_t(groups) * 6;
}

/* Processes one vector in chunks of at most the prepared size; the MIDI input goes with the
   first chunk. */
void process(juce::AudioPluginInstance *p, PerformState &st, float **buffers, long channels,
             long samples, t_lockfreequeue *midiin, t_lockfreequeue *midiout)
{
    const int count = st.channelCount;
    // Channels the engine gives beyond the plug-in's count are ignored and stay untouched. Missing
    // ones, or a null `buffers`, are made up from scratch: with 2 given and a count of 4, channels
    // 2 and 3 are scratch.
    const int given = buffers ? int(std::clamp<long>(channels, 0, count)) : 0;
    float **pointers = count > 0 ? st.channels.data() : st.none;
    bool first = true;
    for (long done = 0; done < samples;) {
        // With 1200 samples and 512 prepared, the chunks are 512, 512 and 176. The prepared size
        // must be above 0, or `done` would never advance; jpluginwrapper_perform checks that
        // before calling.
        const int length = int(std::min<long>(samples - done, st.preparedSamples));
        for (int c = 0; c < count; ++c) {
            if (c < given && buffers[c]) {
                // Points straight into the engine's array, so the plug-in's output replaces the
                // input in place.
                pointers[c] = buffers[c] + done;
            } else {
                pointers[c] = st.scratch.getWritePointer(c);
                // Cleared again for every chunk, because the plug-in may have written output into
                // the same scratch channel during the one before. That output is dropped.
                juce::FloatVectorOperations::clear(pointers[c], length);
            }
        }
        st.audio.setDataToReferTo(pointers, count, length);
        // The one buffer serves both ways: it carries input into processBlock and holds the
        // plug-in's output afterwards. Clearing it here keeps one chunk's output from becoming the
        // next chunk's input.
        st.midi.clear();
        if (first)
            midieventbuf_tojucemidibuffer(midiin, st.midi, performMidiLimit);
        p->processBlock(st.audio, st.midi);
        if (!st.midi.isEmpty())
            midieventbuf_fromjucemidibuffer(st.midi, midiout);
        first = false;
        done += length;
    }
}

/* Attribute getters that ask the plug-in each time. */
template <typename Read>
t_zov_err getLong(t_jpluginwrapper *x, long *ac, t_atom **av, Read read)
{
    // Makes room for one atom if the caller brought none, then fills it with what `read` returns.
    // Without a plug-in the answer is 0 and still a success; -1 means the atom could not be
    // allocated.
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    juce::AudioPluginInstance *p = pluginOf(x);
    atom_setlong(*av, p ? t_atom_long(read(*p)) : 0);
    *ac = 1;
    return 0;
}

t_zov_err getAcceptsMidi(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    return getLong(x, ac, av, [](juce::AudioPluginInstance &p) { return p.acceptsMidi() ? 1 : 0; });
}
t_zov_err getPresetCount(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    return getLong(x, ac, av, [x](juce::AudioPluginInstance &p) {
        return savesUserPresets(x, p) ? userPresets(x, p)->getNumUserPresets() : 0;
    });
}
t_zov_err getInitialDelay(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    return getLong(x, ac, av, [](juce::AudioPluginInstance &p) { return p.getLatencySamples(); });
}
t_zov_err getNumInputs(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    return getLong(x, ac, av, [](juce::AudioPluginInstance &p) { return p.getTotalNumInputChannels(); });
}
t_zov_err getNumOutputs(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    return getLong(x, ac, av, [](juce::AudioPluginInstance &p) { return p.getTotalNumOutputChannels(); });
}

// Needs no plug-in check: with no editor window, jpluginwrapper_getwindowrect still fills the
// array, and the answer is the four atoms 0, 0, 500, 200.
t_zov_err getWindowRect(t_jpluginwrapper *x, void *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc) != 0)
        return -1;
    double rect[4];
    jpluginwrapper_getwindowrect(x, rect);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*av + i, rect[i]);
    *ac = 4;
    return 0;
}

t_zov_err setWindowRect(t_jpluginwrapper *, void *, long ac, t_atom *av)
{
    return ac < 4 || !av ? -1 : 0;
}

/* The messages. Each answers its neutral value without a plug-in. */

void setSampleRateAndVectorSize(t_jpluginwrapper *x, long rate, long size)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    // A refused rate or size leaves the previous preparation in force, buffers included.
    if (!p || rate <= 0 || size <= 0 || size > largestVectorSize)
        return;
    p->prepareToPlay(double(rate), int(size));
    // These buffers are the ones process works in, and `inperform` is not consulted here, so the
    // caller has to keep a prepare and a "perform" from overlapping.
    PerformState &st = *x->performstate;
    // In-place processing needs one array per channel for whichever side is larger: 1 input and 2
    // outputs make 2, and the second holds silence on the way in unless the engine supplies it.
    st.channelCount = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
    st.preparedSamples = int(size);
    st.channels.assign(size_t(st.channelCount), nullptr);
    st.scratch.setSize(st.channelCount, int(size), false, true, false);
    // Reserves for twice the input limit, leaving the plug-in room to add output: 2 * 1024 events
    // of 9 bytes are 18432 bytes. Longer events use the space up sooner.
    st.midi.ensureSize(size_t(2 * performMidiLimit) * bytesPerEvent);
}

t_atom_long updateCommand(t_jpluginwrapper *, t_symbol *) { return 0; }
void setPower(t_jpluginwrapper *, long) {}
t_atom_long canClose(t_jpluginwrapper *) { return 1; }

// Hands the table back both as the result and through `where`. It is borrowed, since
// jpluginwrapper_free frees it, and it is null for a file with a single type.
t_hashtab *getIdTab(t_jpluginwrapper *x, t_hashtab **where)
{
    t_hashtab *table = pluginOf(x) ? x->idtab : nullptr;
    if (where)
        *where = table;
    return table;
}

void setParameter(t_jpluginwrapper *x, long index, double value)
{
    // NaN fails every comparison, so a range limit further on could let it through; it is dropped
    // before it reaches the plug-in.
    if (std::isnan(value))
        return;
    if (auto *parameter = parameterAt(pluginOf(x), index))
        parameter->setValueNotifyingHost(float(value));
}

void setProgram(t_jpluginwrapper *x, long index)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (p && index >= 0 && index < p->getNumPrograms())
        p->setCurrentProgram(int(index));
}

void setLatency(t_jpluginwrapper *x, long samples)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (p && samples >= 0 && samples <= INT32_MAX)
        p->setLatencySamples(int(samples));
}

void getParameter(t_jpluginwrapper *x, long index, double *where)
{
    auto *parameter = parameterAt(pluginOf(x), index);
    if (where)
        *where = parameter ? double(parameter->getValue()) : 0.0;
}

// Shared body of the three text messages: `textOf` picks the text and runs only if the parameter
// exists and `where` was given. An index out of range writes null, which differs from an empty
// text.
template <typename Text>
void parameterText(t_jpluginwrapper *x, long index, const char **where, Text textOf)
{
    auto *parameter = parameterAt(pluginOf(x), index);
    if (where)
        *where = parameter ? text(textOf(*parameter)) : nullptr;
}

void getParameterName(t_jpluginwrapper *x, long index, const char **where)
{
    parameterText(x, index, where, [](juce::AudioProcessorParameter &p) { return p.getName(1024); });
}
void getParameterText(t_jpluginwrapper *x, long index, const char **where)
{
    parameterText(x, index, where, [](juce::AudioProcessorParameter &p) { return p.getCurrentValueAsText(); });
}
void getParameterLabel(t_jpluginwrapper *x, long index, const char **where)
{
    parameterText(x, index, where, [](juce::AudioProcessorParameter &p) { return p.getLabel(); });
}

// Compares with getName(1024), the same limit getParameterName uses, so a name got from that
// message finds its parameter again. If two parameters share a name, at 2 and 5 say, the answer is
// 2; no match gives -1.
t_atom_long getParameterIndex(t_jpluginwrapper *x, t_symbol *name)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (!p || !name)
        return -1;
    const juce::String wanted = juce::String::fromUTF8(name->s_name);
    const auto &parameters = p->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName(1024) == wanted)
            return i;
    return -1;
}

void getProgramName(t_jpluginwrapper *x, long index, const char **where)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (where)
        *where = p && index >= 0 && index < p->getNumPrograms() ? text(p->getProgramName(int(index))) : nullptr;
}

// Takes no index: it renames whichever program is current, so a caller wanting another one sends
// "setprogram" first.
void setProgramName(t_jpluginwrapper *x, t_symbol *name)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (p && name && p->getNumPrograms() > 0)
        p->changeProgramName(p->getCurrentProgram(), juce::String::fromUTF8(name->s_name));
}

void getPresetName(t_jpluginwrapper *x, long index, const char **where)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    UserPresetProcessor *presets = p ? userPresets(x, *p) : nullptr;
    if (where)
        *where = presets && index >= 0 && index < presets->getNumUserPresets()
                     ? text(presets->getUserPresetName(int(index)))
                     : nullptr;
}

void getPluginName(t_jpluginwrapper *x, const char **where)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (where)
        *where = p ? text(p->getName()) : nullptr;
}

void savePresetFile(t_jpluginwrapper *x, const char *name, short path, long bank)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (!p || !name)
        return;
    // Here `path` and `bank` play no part: the preset's place and content are up to whoever
    // answers for user presets.
    if (savesUserPresets(x, *p)) {
        userPresets(x, *p)->saveUserPreset(juce::String::fromUTF8(name), true);
        return;
    }
    if (!x->presetformat)
        return;
    juce::MemoryBlock state = stateOf(p, bank);
    // Checked before the file is created, so a plug-in that returns no state does not leave an
    // empty file behind or replace an existing one.
    if (state.getSize() == 0)
        return;
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, path, x->presetformat->banktype, &fh) != 0 || !fh)
        return;
    t_ptr_uint count = state.getSize();
    sysfile_write(fh, &count, state.getData());
    sysfile_close(fh);
}

void loadPresetFile(t_jpluginwrapper *x, const char *name, short path, long bank)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (!p || !name)
        return;
    if (savesUserPresets(x, *p)) {
        userPresets(x, *p)->loadUserPreset(juce::String::fromUTF8(name));
        return;
    }
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0 || !fh)
        return;
    t_ptr_uint size = 0;
    juce::MemoryBlock bytes;
    // An empty file is refused, and so is one too long for the int that restoreState passes on.
    bool read = sysfile_geteof(fh, &size) == 0 && size > 0 && size <= t_ptr_uint(INT32_MAX);
    if (read) {
        bytes.setSize(size);
        t_ptr_uint count = size;
        // `count` goes in as the bytes wanted and comes back as the bytes read. A short read
        // counts as failure, so the plug-in gets the whole state or nothing.
        read = sysfile_read(fh, &count, bytes.getData()) == 0 && count == size;
    }
    sysfile_close(fh);
    if (read)
        restoreState(p, bank, bytes.getData(), bytes.getSize());
}

// With both arrays given, they need room for two entries: the program form goes to place 0 and the
// bank form, where the format has one, to place 1. `count` comes back as 0 without a plug-in or a
// known format, else 1 or 2.
void presetFileTypes(t_jpluginwrapper *x, uint32_t *types, t_symbol **suffixes, short *count)
{
    const t_presetformatinfo *info = pluginOf(x) ? x->presetformat : nullptr;
    short n = 0;
    if (info && types && suffixes) {
        types[0] = info->programtype;
        suffixes[0] = info->programsuffix;
        n = 1;
        if (info->hasbank) {
            types[1] = info->banktype;
            suffixes[1] = info->banksuffix;
            n = 2;
        }
    }
    if (count)
        *count = n;
}

void getPresetBlobBase64(t_jpluginwrapper *x, long bank, uint64_t *size, char **where)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    // Both results are cleared before anything can fail, so a caller can tell failure by a null
    // block and a size of 0.
    if (size)
        *size = 0;
    if (where)
        *where = nullptr;
    if (!p || !size || !where)
        return;
    const juce::String encoded = stateOf(p, bank).toBase64Encoding();
    const size_t bytes = encoded.getNumBytesAsUTF8();
    if (bytes == 0)
        return;
    // The receiver takes over this block, as nothing here keeps it. It holds exactly `size` bytes
    // with no terminating zero, so the text must be terminated before it goes back through
    // setPresetBlobBase64, which reads a C string.
    char *block = sysmem_newptr(bytes);
    if (!block)
        return;
    std::memcpy(block, encoded.toRawUTF8(), bytes);
    *size = bytes;
    *where = block;
}

void setPresetBlobBase64(t_jpluginwrapper *x, long bank, const char *encoded)
{
    juce::AudioPluginInstance *p = pluginOf(x);
    if (!p || !encoded || !plausibleBase64State(encoded))
        return;
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(juce::StringRef(encoded)))
        return;
    restoreState(p, bank, block.getData(), block.getSize());
}

void addAttributes(t_class *c)
{
    t_symbol *charType = gensym("char");
    t_symbol *int32Type = gensym("int32");
    // For values kept in the wrapper: the attribute reads the field directly, so the type named
    // must match the field's width. The plug-in's values among them are those hostPlugin recorded
    // at creation.
    auto offset = [&](const char *name, t_symbol *type, long flags, size_t at) {
        class_addattr(c, attr_offset_new(name, type, flags, nullptr, nullptr, long(at)));
    };
    // For values that can change while the plug-in lives, such as latency or channel counts: the
    // getter asks the plug-in at each read.
    auto custom = [&](const char *name, t_symbol *type, long flags, method get, method set) {
        class_addattr(c, attribute_new(name, type, flags, get, set));
    };
    offset("title", gensym("symbol"), 0, offsetof(t_jpluginwrapper, title));
    offset("dirty", charType, 0, offsetof(t_jpluginwrapper, dirty));
    offset("listwindow", charType, 0, offsetof(t_jpluginwrapper, listwindow));
    custom("windowrect", gensym("float32"), 0, asMethod(&getWindowRect), asMethod(&setWindowRect));
    custom("acceptsmidi", charType, readOnly, asMethod(&getAcceptsMidi), nullptr);
    offset("producesmidi", charType, readOnly, offsetof(t_jpluginwrapper, producesmidi));
    offset("parametercount", int32Type, readOnly, offsetof(t_jpluginwrapper, parametercount));
    offset("programcount", int32Type, readOnly, offsetof(t_jpluginwrapper, programcount));
    custom("presetcount", int32Type, readOnly, asMethod(&getPresetCount), nullptr);
    offset("haseditor", charType, readOnly, offsetof(t_jpluginwrapper, haseditor));
    offset("issynth", charType, readOnly, offsetof(t_jpluginwrapper, issynth));
    offset("uniqueid", gensym("long"), readOnly, offsetof(t_jpluginwrapper, uniqueid));
    custom("initialdelay", int32Type, readOnly, asMethod(&getInitialDelay), nullptr);
    custom("numinputs", int32Type, readOnly, asMethod(&getNumInputs), nullptr);
    offset("savesuserpresets", charType, readOnly, offsetof(t_jpluginwrapper, savesuserpresets));
    custom("numoutputs", int32Type, readOnly, asMethod(&getNumOutputs), nullptr);
}

void addMessages(t_class *c)
{
    // The handlers have differing parameter lists behind one method type, so the compiler cannot
    // match them against callers. Changing a handler's parameters means changing every sender of
    // that message.
    addDirectMethods(c, {
        {"setsamplerateandvectorsize", asMethod(&setSampleRateAndVectorSize)},
        {"perform", asMethod(&jpluginwrapper_perform)},
        {"openeditor", asMethod(&openEditor)},
        {"geteditor", asMethod(&getEditor)},
        {"closeeditor", asMethod(&closeEditor)},
        {"getcomponent", asMethod(&getComponent)},
        {"notifyclose", asMethod(&notifyClose)},
        {"updatecommand", asMethod(&updateCommand)},
        {"setpower", asMethod(&setPower)},
        {"getidtab", asMethod(&getIdTab)},
        {"setparameter", asMethod(&setParameter)},
        {"setprogram", asMethod(&setProgram)},
        {"setlatency", asMethod(&setLatency)},
        {"getparameter", asMethod(&getParameter)},
        {"getparametername", asMethod(&getParameterName)},
        {"getparametertext", asMethod(&getParameterText)},
        {"getparameterlabel", asMethod(&getParameterLabel)},
        {"getparameterindex", asMethod(&getParameterIndex)},
        {"getprogramname", asMethod(&getProgramName)},
        {"setprogramname", asMethod(&setProgramName)},
        {"getpresetname", asMethod(&getPresetName)},
        {"getpluginname", asMethod(&getPluginName)},
        {"savepresetfile", asMethod(&savePresetFile)},
        {"loadpresetfile", asMethod(&loadPresetFile)},
        {"presetfiletypes", asMethod(&presetFileTypes)},
        {"getpresetblobbase64", asMethod(&getPresetBlobBase64)},
        {"setpresetblobbase64", asMethod(&setPresetBlobBase64)},
        {"canclose", asMethod(&canClose)},
    });
    class_addmethod(c, asMethod(&closeMessage), "close", ATOM_VARLIST, 0);
}

/* Steps 3 to 9 of creation: the plug-in and what is read from it; false after posting why. */
bool hostPlugin(t_jpluginwrapper *x, const char *filename, short path, const char *identifier, t_atom_long uniqueid)
{
    const char *name = filename ? filename : "";
    const juce::File file = makeJuceFileFromFilenameAndPath(filename, path);
    if (file == juce::File() || !file.exists()) {
        postError("%s: plugin file not found", name);
        return false;
    }
    // Comes before the format is asked about the file, because listing its types may already load
    // the plug-in's code.
    if (!pluginLibrariesAreWhole(file.getFullPathName().toStdString())) {
        postError("%s (format %s): failed to instantiate, error: %s", name, x->formatname->s_name,
                  "a library of the plug-in is cut short");
        return false;
    }
    const bool named = identifier && *identifier;
    juce::OwnedArray<juce::PluginDescription> types;
    // A given identifier replaces the path in the search, for formats that find a plug-in by a
    // text of their own; the file itself must still exist.
    x->format->findAllTypesForFile(types, named ? juce::String::fromUTF8(identifier) : file.getFullPathName());
    if (types.isEmpty()) {
        postError("%s: no format %s exists", name, x->formatname->s_name);
        return false;
    }
    // An id of 0 means no choice, and an id not in the list falls back likewise to the first type.
    // With ids 10 and 20, asking for 20 picks the second, while 0 or 30 picks the first. `chosen`
    // points into `types`, which must outlive its last use below.
    const juce::PluginDescription *chosen = uniqueid ? jpluginwrapper_idtodescription(types, uniqueid) : nullptr;
    if (!chosen)
        chosen = types[0];
    juce::String why;
    std::unique_ptr<juce::AudioPluginInstance> made =
        x->format->createInstanceFromDescription(*chosen, initialRate, initialBlockSize, why);
    if (!made) {
        postError("%s (format %s): failed to instantiate, error: %s", name, x->formatname->s_name, why.toRawUTF8());
        return false;
    }
    if (types.size() >= 2)
        x->idtab = jpluginwrapper_makeidtab(types);
    x->wrapperinterface = new WrapperInterface(x->owner);
    made->addListener(x->wrapperinterface);
    made->setPlayHead(x->wrapperinterface);
    x->producesmidi = made->producesMidi() ? 1 : 0;
    x->acceptsmidi = made->acceptsMidi() ? 1 : 0;
    x->parametercount = int32_t(made->getParameters().size());
    x->programcount = int32_t(made->getNumPrograms());
    x->haseditor = made->hasEditor() ? 1 : 0;
    x->issynth = chosen->isInstrument ? 1 : 0;
    x->initialdelay = int32_t(made->getLatencySamples());
    // Set before the next line, which consults `presetfiles` first. The wrapper owns it from here
    // on.
    x->presetfiles = Vst3UserPresets::find(*made, *chosen).release();
    x->savesuserpresets = savesUserPresets(x, *made) ? 1 : 0;
    // Comes last: storing the pointer is what lets "perform" and the messages see the plug-in, so
    // everything they use beside it must already be in place.
    x->plugin.store(made.release());
    return true;
}

} // namespace

void registerClasses()
{
    jpluginwrapper_initclass();
    jpluginwrapper_editorview_initclass();
    jaudiowrapper_initclass();
}

void shutdown() { releaseFormatManager(); }

} // namespace zov::audiohost

using namespace zov::audiohost;
using zov::asMethod;

juce::PluginDescription *jpluginwrapper_idtodescription(const juce::OwnedArray<juce::PluginDescription> &types,
                                                        t_atom_long id)
{
    // Ids compare as signed numbers: a type whose id is -5 is found by -5, not by its unsigned
    // 32-bit form. The result belongs to `types`, and the first of equal ids wins.
    for (auto *type : types)
        if (t_atom_long(type->uniqueId) == id)
            return type;
    return nullptr;
}

t_hashtab *jpluginwrapper_makeidtab(const juce::OwnedArray<juce::PluginDescription> &types)
{
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return nullptr;
    // The values are plain numbers dressed as pointers: id 7 is stored as address 7. The flag
    // marks them as data, so the table does not treat them as objects to free.
    hashtab_flags(table, OBJ_FLAG_DATA);
    for (auto *type : types)
        hashtab_store(table, gensym(type->name.toRawUTF8()),
                      reinterpret_cast<t_object *>(static_cast<intptr_t>(type->uniqueId)));
    return table;
}

extern "C" {

void jpluginwrapper_initclass(void)
{
    if (g_wrapperClass)
        return;
    (void)WrapperInterface::names();
    t_class *c = class_new("jpluginwrapper", asMethod(&jpluginwrapper_new), asMethod(&jpluginwrapper_free),
                           sizeof(t_jpluginwrapper), nullptr, 0);
    if (!c)
        return;
    addMessages(c);
    addAttributes(c);
    class_register(gensym("nobox"), c);
    g_wrapperClass = c;
}

t_jpluginwrapper *jpluginwrapper_new(t_symbol *formatname, const char *filename, short path, t_object *owner,
                                     const char *identifier, t_atom_long uniqueid)
{
    juce::AudioPluginFormat *format = formatname ? findPluginFormat(formatname->s_name) : nullptr;
    if (!format) {
        object_error(owner, "%s: not a valid plug-in format", formatname ? formatname->s_name : "");
        return nullptr;
    }
    auto *x = static_cast<t_jpluginwrapper *>(object_alloc(g_wrapperClass));
    if (!x)
        return nullptr;
    // object_alloc hands out raw memory and runs no constructors, so the two atomics are
    // constructed in place before anything uses them.
    new (&x->plugin) std::atomic<juce::AudioPluginInstance *>(nullptr);
    new (&x->inperform) std::atomic<bool>(false);
    x->formatname = formatname;
    x->format = format;
    x->owner = owner;
    x->presetformat = presetFormatInfo(formatname);
    // The title is the identifier if it has text, else the file name, else empty.
    x->title = gensym(identifier && *identifier ? identifier : filename ? filename : "");
    x->listwindow = 1;
    x->performstate = new PerformState;
    x->editorviews = new std::vector<t_jpluginwrapper_editorview *>;
    if (!hostPlugin(x, filename, path, identifier, uniqueid)) {
        // Runs jpluginwrapper_free on a half-made wrapper, which is why that function accepts a
        // null plug-in. The fields hostPlugin had not reached must read as null there.
        object_free(x);
        return nullptr;
    }
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

void jpluginwrapper_free(t_jpluginwrapper *x)
{
    // From here on a starting "perform" loads null and leaves its buffers alone; one already under
    // way keeps `inperform` raised until it is done, and the loop waits for it. Nothing it uses
    // may be deleted before that.
    juce::AudioPluginInstance *p = x->plugin.exchange(nullptr);
    while (x->inperform.load())
        std::this_thread::yield();
    if (x->editorviews)
        closeEditors(x);
    delete x->presetfiles;
    x->presetfiles = nullptr;
    if (p) {
        // Detached before either is deleted, so the plug-in cannot call the WrapperInterface while
        // it is being torn down.
        p->removeListener(x->wrapperinterface);
        p->setPlayHead(nullptr);
        delete p;
    }
    delete x->wrapperinterface;
    x->wrapperinterface = nullptr;
    delete x->performstate;
    x->performstate = nullptr;
    delete x->editorviews;
    x->editorviews = nullptr;
    if (x->idtab)
        object_free(x->idtab);
    x->idtab = nullptr;
}

void jpluginwrapper_perform(t_jpluginwrapper *x, float **buffers, long channels, long samples,
                            t_lockfreequeue *midiin, t_lockfreequeue *midiout)
{
    // Must come before the load below, and each way out must pass the store at the end: an early
    // return between them would leave jpluginwrapper_free waiting for ever.
    x->inperform.store(true);
    if (juce::AudioPluginInstance *p = x->plugin.load()) {
        PerformState &st = *x->performstate;
        if (st.preparedSamples > 0 && samples > 0)
            process(p, st, buffers, channels, samples, midiin, midiout);
    }
    x->inperform.store(false);
}

} // extern "C"

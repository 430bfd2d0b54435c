/* Nothing in a wrapper is locked: the engine calls its methods from one thread at a time,
   while the device's audio thread reads only the I/O function, and the thread that reports
   hardware changes only the hardware function. */
#include "audiohost/audiowrapper.h"

#include <cstdlib>
#include <vector>

#include "audiohost/directmethods.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::audiohost {

namespace {

/* Made once by the set-up (main thread) and kept for the life of the process. */
juce::AudioDeviceManager *g_manager = nullptr;
// Owns the device types for every wrapper; a wrapper's type pointer is borrowed from here and must
// not be deleted with it.
juce::OwnedArray<juce::AudioIODeviceType> *g_types = nullptr;
// Entry i names entry i of g_types. The lookup in jaudiowrapper_new relies on this, so both lists
// must grow together and in the same order.
std::vector<t_symbol *> g_typeNames;
t_class *g_typelistClass = nullptr;
t_class *g_wrapperClass = nullptr;

// Asks for room for at least one element, so that an empty list still gets a block and null can be
// taken as failure. The memory is raw, with no constructors run, which suits only plain types such
// as pointers and numbers.
template <typename T>
T *newBlock(size_t count)
{
    return reinterpret_cast<T *>(sysmem_newptr(sizeof(T) * (count ? count : 1)));
}

/* The names as a new block of symbols; false when the block cannot be made. */
bool storeNames(const juce::StringArray &names, t_symbol ***where, long *count)
{
    t_symbol **block = newBlock<t_symbol *>(size_t(names.size()));
    if (!block)
        return false;
    for (int i = 0; i < names.size(); ++i)
        block[i] = gensym(names[i].toRawUTF8());
    // The block passes to the caller, who has to free it. When only the count is wanted, nobody
    // would receive the block, so it is freed here.
    if (where)
        *where = block;
    else
        sysmem_freeptr(block);
    if (count)
        *count = names.size();
    return true;
}

// Looks the name up in a fresh scan, so the index matches the present device list. A null or
// vanished name gives 0, which callers can't tell from the first device.
long indexOfName(juce::AudioIODeviceType *type, bool output, t_symbol *name)
{
    if (!name)
        return 0;
    type->scanForDevices();
    const int at = type->getDeviceNames(!output).indexOf(juce::String::fromUTF8(name->s_name));
    return at < 0 ? 0 : at;
}

// Sets one bit per channel from bit 0: a count of 2 gives bits 0 and 1, and a count of 0 an empty
// mask.
juce::BigInteger allChannels(int count)
{
    juce::BigInteger mask;
    if (count > 0)
        mask.setRange(0, count, true);
    return mask;
}

/* The methods. */

void getDeviceNames(t_jaudiowrapper *x, long output, t_symbol ***where, long *count)
{
    // JUCE needs a scan before it can list names. Its flag asks for inputs, the reverse of this
    // method's `output`, hence the comparison with 0.
    x->type->scanForDevices();
    storeNames(x->type->getDeviceNames(output == 0), where, count);
}

long getDefaultDeviceIndex(t_jaudiowrapper *x, long output, long *where)
{
    const long index = x->type->getDefaultDeviceIndex(output == 0);
    if (where)
        *where = index;
    return index;
}

void getCurrentInputDeviceIndex(t_jaudiowrapper *x, long *where)
{
    // The name compared is the one last given to createDevice, not one asked of the device itself.
    const long index = x->device ? indexOfName(x->type, false, x->inputname) : 0;
    if (where)
        *where = index;
}

void getCurrentOutputDeviceIndex(t_jaudiowrapper *x, long *where)
{
    const long index = x->device ? indexOfName(x->type, true, x->outputname) : 0;
    if (where)
        *where = index;
}

void getNumInputChannels(t_jaudiowrapper *x, long *where)
{
    // Without a device the output is left untouched, not set to 0, so a caller should give it a
    // value beforehand.
    if (x->device && where)
        *where = x->device->getInputChannelNames().size();
}

void getNumOutputChannels(t_jaudiowrapper *x, long *where)
{
    if (x->device && where)
        *where = x->device->getOutputChannelNames().size();
}

void getInputChannelNames(t_jaudiowrapper *x, t_symbol ***where, long *count)
{
    if (x->device)
        storeNames(x->device->getInputChannelNames(), where, count);
}

void getOutputChannelNames(t_jaudiowrapper *x, t_symbol ***where, long *count)
{
    if (x->device)
        storeNames(x->device->getOutputChannelNames(), where, count);
}

/* The device's values as a new block of `T`; the outputs stay as they are without a device. */
template <typename T, typename Values>
void storeValues(t_jaudiowrapper *x, Values (juce::AudioIODevice::*values)(), T **where, long *count)
{
    if (!x->device)
        return;
    // The member pointer lets one body serve both lists. The element conversion below widens
    // JUCE's int buffer sizes to int64_t, while sample rates stay double.
    const Values list = (x->device->*values)();
    T *block = newBlock<T>(size_t(list.size()));
    if (!block)
        return;
    for (int i = 0; i < list.size(); ++i)
        block[i] = T(list[i]);
    if (where)
        *where = block;
    else
        sysmem_freeptr(block);
    if (count)
        *count = list.size();
}

void getSampleRates(t_jaudiowrapper *x, double **where, long *count)
{
    storeValues(x, &juce::AudioIODevice::getAvailableSampleRates, where, count);
}

void getVectorSizes(t_jaudiowrapper *x, int64_t **where, long *count)
{
    storeValues(x, &juce::AudioIODevice::getAvailableBufferSizes, where, count);
}

// Returns 0 without a device and then leaves the output alone, so the return value is what tells
// the two cases apart.
long getDefaultVectorSize(t_jaudiowrapper *x, long *where)
{
    if (!x->device)
        return 0;
    const long size = x->device->getDefaultBufferSize();
    if (where)
        *where = size;
    return size;
}

void getDefaultSampleRate(t_jaudiowrapper *x, double *where)
{
    if (!x->device)
        return;
    const juce::Array<double> rates = x->device->getAvailableSampleRates();
    // 44100 is preferred wherever it stands in the list; otherwise the first rate is taken, so
    // 48000 and 96000 give 48000. An empty list leaves the output as it was.
    if (rates.isEmpty() || !where)
        return;
    *where = rates.contains(44100.0) ? 44100.0 : rates[0];
}

// The rate is kept even with no device or a closed one, and the next open uses it. Only an open
// device is reopened, and an equal rate returns early so that running audio isn't interrupted for
// nothing.
void setSampleRate(t_jaudiowrapper *x, long rate)
{
    if (double(rate) == x->samplerate)
        return;
    x->samplerate = double(rate);
    if (x->device)
        jaudiowrapper_reopen(x);
}

void setVectorSize(t_jaudiowrapper *x, long size)
{
    if (int64_t(size) == x->vectorsize)
        return;
    x->vectorsize = size;
    if (x->device)
        jaudiowrapper_reopen(x);
}

void createDevice(t_jaudiowrapper *x, t_symbol *input, t_symbol *output)
{
    // The old device goes first, so that it has let go of the hardware before the new one is made.
    // Clearing the pointer keeps it from dangling in between.
    delete x->device;
    x->device = nullptr;
    cpost("jaudiowrapper_createdevice %s %s\n", input ? input->s_name : "", output ? output->s_name : "");
    x->inputname = input;
    x->outputname = output;
    // JUCE takes the output name first, the reverse of this method's order. The result may be
    // null, which the other methods treat as having no device. A new device stays closed until
    // start, which opens it with the stored rate and vector size.
    x->device = x->type->createDevice(output ? juce::String::fromUTF8(output->s_name) : juce::String(),
                                      input ? juce::String::fromUTF8(input->s_name) : juce::String());
}

// Atomic because the audio thread may load the function while it is being replaced. A call already
// under way still finishes in the old function, so storing null doesn't wait for it.
void setIoCallback(t_jaudiowrapper *x, t_jaw_iocallback fn) { x->iocallback.store(fn); }
void setHardwareCallback(t_jaudiowrapper *x, t_jaw_hardwarecallback fn) { x->hardwarecallback.store(fn); }

void start(t_jaudiowrapper *x)
{
    if (!x->device)
        return;
    // Does nothing when the device is already open, so a stop followed by a start keeps the open
    // device.
    jaudiowrapper_open(x);
    x->device->start(x->callback);
}

void stop(t_jaudiowrapper *x)
{
    if (x->device)
        x->device->stop();
}

} // namespace

void WrapperCallback::audioDeviceIOCallbackWithContext(const float *const *inputs, int numInputs,
                                                       float *const *outputs, int numOutputs, int samples,
                                                       const juce::AudioIODeviceCallbackContext &)
{
    // Loaded once into a local, so that the function tested is the one called even if another is
    // stored in between.
    if (t_jaw_iocallback fn = wrapper_->iocallback.load())
        fn(wrapper_->owner, const_cast<float **>(inputs), numInputs, const_cast<float **>(outputs), numOutputs,
           samples);
}

void WrapperCallback::audioDeviceListChanged()
{
    if (t_jaw_hardwarecallback fn = wrapper_->hardwarecallback.load())
        fn(wrapper_->owner);
}

// Before the set-up this gives an empty list, so callers can loop over it without a check.
const juce::OwnedArray<juce::AudioIODeviceType> &deviceTypes()
{
    static const juce::OwnedArray<juce::AudioIODeviceType> none;
    return g_types ? *g_types : none;
}

// Takes ownership of the type. The name must be read before release() empties the pointer. Adding
// a name can move the array that jaw_typelist_gettypes handed out, so pointers fetched earlier
// must be fetched again.
void addDeviceTypeForTests(std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (!g_types || !type)
        return;
    g_typeNames.push_back(gensym(type->getTypeName().toRawUTF8()));
    g_types->add(type.release());
}

} // namespace zov::audiohost

using namespace zov::audiohost;
using zov::asMethod;

extern "C" {

void jaudiowrapper_initclass(void)
{
    if (g_wrapperClass)
        return;
    t_class *list = class_new("jaw_typelist", asMethod(&jaw_typelist_new), nullptr, sizeof(t_jaw_typelist), nullptr, 0);
    t_class *c = class_new("jaudiowrapper", asMethod(&jaudiowrapper_new), asMethod(&jaudiowrapper_free),
                           sizeof(t_jaudiowrapper), nullptr, 0);
    // If either class can't be made, both globals stay null, so a later call tries again from the
    // start.
    if (!list || !c)
        return;
    class_addmethod(list, asMethod(&jaw_typelist_gettypes), "gettypes", ATOM_NOTCALLABLE, 0);
    addDirectMethods(c, {
        {"getdevicenames", asMethod(&getDeviceNames)},
        {"getdefaultdeviceindex", asMethod(&getDefaultDeviceIndex)},
        {"getcurrentinputdeviceindex", asMethod(&getCurrentInputDeviceIndex)},
        {"getcurrentoutputdeviceindex", asMethod(&getCurrentOutputDeviceIndex)},
        {"getnuminputchannels", asMethod(&getNumInputChannels)},
        {"getnumoutputchannels", asMethod(&getNumOutputChannels)},
        {"getinputchannelnames", asMethod(&getInputChannelNames)},
        {"getoutputchannelnames", asMethod(&getOutputChannelNames)},
        {"getsamplerates", asMethod(&getSampleRates)},
        {"getvectorsizes", asMethod(&getVectorSizes)},
        {"getdefaultvectorsize", asMethod(&getDefaultVectorSize)},
        {"getdefaultsamplerate", asMethod(&getDefaultSampleRate)},
        {"setsamplerate", asMethod(&setSampleRate)},
        {"setvectorsize", asMethod(&setVectorSize)},
        {"createdevice", asMethod(&createDevice)},
        {"setiocallback", asMethod(&setIoCallback)},
        {"sethardwarecallback", asMethod(&setHardwareCallback)},
        {"start", asMethod(&start)},
        {"stop", asMethod(&stop)},
    });
    class_register(gensym("nobox"), list);
    class_register(gensym("nobox"), c);
    g_typelistClass = list;
    g_wrapperClass = c;
    jaudiowrapper_setup();
}

void jaudiowrapper_setup(void)
{
    if (g_manager)
        return;
    /* Listing JACK's devices must never launch a server. */
    setenv("JACK_NO_START_SERVER", "1", 1);
    g_manager = new juce::AudioDeviceManager;
    g_types = new juce::OwnedArray<juce::AudioIODeviceType>;
    g_manager->createAudioDeviceTypes(*g_types);
    // Names are taken in list order, which keeps the two lists in step.
    for (auto *type : *g_types)
        g_typeNames.push_back(gensym(type->getTypeName().toRawUTF8()));
}

t_jaw_typelist *jaw_typelist_new(void) { return static_cast<t_jaw_typelist *>(object_alloc(g_typelistClass)); }

long jaw_typelist_gettypes(t_jaw_typelist *, t_symbol ***types, long *count)
{
    const long n = long(g_typeNames.size());
    // This is the module's own array, unlike the blocks from the wrapper's name methods: the
    // caller must not free it.
    if (types)
        *types = g_typeNames.data();
    if (count)
        *count = n;
    return n;
}

t_jaudiowrapper *jaudiowrapper_new(t_object *owner, t_symbol *typeName)
{
    auto *x = static_cast<t_jaudiowrapper *>(object_alloc(g_wrapperClass));
    if (!x)
        return nullptr;
    // object_alloc runs no C++ constructors, so the atomics are built in place before anything can
    // load them.
    new (&x->iocallback) std::atomic<t_jaw_iocallback>(nullptr);
    new (&x->hardwarecallback) std::atomic<t_jaw_hardwarecallback>(nullptr);
    x->owner = owner;
    const bool first = !typeName || typeName == gensym("");
    // Stops at the first match, since x->type is then set. A null name matches at once and so
    // takes the first type.
    for (size_t i = 0; i < g_typeNames.size() && !x->type; ++i)
        if (first || g_typeNames[i] == typeName)
            x->type = (*g_types)[int(i)];
    if (!x->type) {
        error("unknown audio device type %s", typeName ? typeName->s_name : "");
        // The device and callback are still null here, so jaudiowrapper_free copes with the
        // half-made object.
        object_free(x);
        return nullptr;
    }
    x->type->scanForDevices();
    const juce::StringArray inputs = x->type->getDeviceNames(true);
    const juce::StringArray outputs = x->type->getDeviceNames(false);
    // JUCE's string array gives an empty string for an index out of range, so a type that lists no
    // devices doesn't read past the end here.
    x->device = x->type->createDevice(outputs[x->type->getDefaultDeviceIndex(false)],
                                      inputs[x->type->getDefaultDeviceIndex(true)]);
    x->callback = new WrapperCallback(x);
    x->type->addListener(x->callback);
    return x;
}

void jaudiowrapper_free(t_jaudiowrapper *x)
{
    // The order matters. Deleting the device first ends the audio thread's use of the callback,
    // and removing the listener ends the hardware reports; only then can the callback be deleted.
    // The type stays, as g_types owns it.
    delete x->device;
    x->device = nullptr;
    if (x->callback && x->type)
        x->type->removeListener(x->callback);
    delete x->callback;
    x->callback = nullptr;
}

void jaudiowrapper_open(t_jaudiowrapper *x)
{
    // An open device is left as it is, so a changed rate or vector size reaches it only through
    // jaudiowrapper_reopen.
    if (!x->device || x->device->isOpen())
        return;
    x->device->open(allChannels(x->device->getInputChannelNames().size()),
                    allChannels(x->device->getOutputChannelNames().size()), x->samplerate, int(x->vectorsize));
}

void jaudiowrapper_reopen(t_jaudiowrapper *x)
{
    if (!x->device || !x->device->isOpen())
        return;
    // Read before stopping, as afterwards the device could no longer tell. A device that was open
    // but idle is reopened and stays idle.
    const bool playing = x->device->isPlaying();
    if (playing)
        x->device->stop();
    x->device->close();
    jaudiowrapper_open(x);
    if (playing)
        x->device->start(x->callback);
}

} // extern "C"

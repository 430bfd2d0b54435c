/* The port popup menu of a double-clicked MIDI object, the port items of its context menu and
   the port listing. The popup is computed here and shown by the menu layer through a seam;
   until that layer exists every popup answers as cancelled. */
#include <atomic>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "midi/sysmidiinternal.h"

namespace {

using namespace zov::midi;

constexpr const char *kAllDevices = "All Devices by Channel";
constexpr long kItemHeight = 12;

// Minus one takes the cancelled path in sysmidi_portdialog, so the caller's port stays as it was.
long cancelledMenu(const PortMenu &) { return -1; }
std::atomic<PortMenuShower> g_shower{&cancelledMenu};

/* Until the translation tables reach this layer, a text translates to itself. */
t_symbol *translated(const char *text) { return gensym(text); }

// The leading "!" marks an item as checked, so a port named "Synth" is listed as "!Synth".
t_symbol *checkedName(t_symbol *name)
{
    return gensym((std::string("!") + name->s_name).c_str());
}

void listPorts(long isinput)
{
    long n = 0;
    for (t_midiport *p : ports(isinput)) {
        t_symbol *driver = p->p_driver ? asDriver(p->p_driver)->d_name : nullptr;
        // The character before 'a' plus the abbreviation gives the letter: 1 prints as 'a', 26 as
        // 'z', and anything outside that range as '-'.
        const char letter = p->p_abbrev >= 1 && p->p_abbrev <= 26 ? static_cast<char>('`' + p->p_abbrev) : '-';
        post(" %ld -- %s (%s) %c %ld %ld %ld", ++n, p->p_name->s_name, driver ? driver->s_name : "", letter,
             static_cast<long>(p->p_drivervalue), static_cast<long>(p->p_id), static_cast<long>(p->p_offset));
    }
}

} // namespace

namespace zov::midi {

// Null puts the cancelling default back, so the pointer that sysmidi_portdialog loads and calls is
// never null.
void setPortMenuShower(PortMenuShower shower) { g_shower.store(shower ? shower : &cancelledMenu); }

} // namespace zov::midi

extern "C" {

// Returns 1 when *port was set from the user's choice, with null meaning all devices, and 0 when
// it was left alone. Bit 0 of flags leaves out the all-devices item and the separator below it.
long sysmidi_portdialog(t_symbol *, long flags, t_midiport **port, long isinput)
{
    const std::vector<t_midiport *> all = ports(isinput);
    if (!sysmidi_getinstance() || all.empty() || !port)
        return 0;
    const bool noAll = (flags & 1) != 0;
    PortMenu menu;
    if (!noAll) {
        menu.items.push_back(gensym(kAllDevices));
        menu.items.push_back(gensym(""));
    }
    long index = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        menu.items.push_back(all[i]->p_name);
        if (all[i] == *port)
            index = static_cast<long>(i);
    }
    // Ports start at item 2 when the all-devices item and separator precede them. With port index
    // 3 the checked item is then 5, and choosing item 5 leads back to all[3].
    const long first = noAll ? 0 : 2;
    menu.checked = index < 0 ? 0 : first + index;
    menu.dx = -50;
    // The offset moves the popup up to the current port: index 3 gives -36 without the all-devices
    // item and -48 with it.
    if (noAll)
        menu.dy = index < 0 ? kItemHeight : -kItemHeight * index;
    else
        menu.dy = index < 0 ? 0 : -kItemHeight * index - kItemHeight;
    const long chosen = g_shower.load()(menu);
    // Choosing the separator counts as cancelling. This also keeps item 1 from giving a negative
    // index into all below.
    if (chosen < 0 || chosen >= static_cast<long>(menu.items.size()) || menu.items[static_cast<size_t>(chosen)] == gensym(""))
        return 0;
    if (!noAll && chosen == 0)
        *port = nullptr;
    else
        *port = all[static_cast<size_t>(chosen - first)];
    return 1;
}

long sysmidi_inputdialog(t_symbol *classname, long flags, t_midiport **port)
{
    return sysmidi_portdialog(classname, flags, port, 1);
}

long sysmidi_outputdialog(t_symbol *classname, long flags, t_midiport **port)
{
    return sysmidi_portdialog(classname, flags, port, 0);
}

void sysmidi_listportitems(long flags, t_midiport *current, long isinput, long *count, t_symbol ***items)
{
    const std::vector<t_midiport *> all = ports(isinput);
    const bool noAll = (flags & 1) != 0;
    // The extra entries are the leading "-" and, unless bit 0 is set, the all-devices text and a
    // second "-". Four ports thus give 5 or 7 entries, and the fill below must write exactly that
    // many.
    const long n = static_cast<long>(all.size()) + (noAll ? 1 : 3);
    auto **out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(t_symbol *)));
    if (!out) {
        if (count)
            *count = 0;
        if (items)
            *items = nullptr;
        return;
    }
    long k = 0;
    out[k++] = gensym("-");
    if (!noAll) {
        t_symbol *text = translated(kAllDevices);
        out[k++] = current ? text : checkedName(text);
        out[k++] = gensym("-");
    }
    for (t_midiport *p : all)
        out[k++] = p == current ? checkedName(p->p_name) : p->p_name;
    if (count)
        *count = n;
    // The array passes to the caller, who has to free it; without a place to put it, it is freed
    // here.
    if (items)
        *items = out;
    else
        sysmem_freeptr(out);
}

void sysmidi_listinfo(void)
{
    post("input ports");
    listPorts(1);
    post("output ports");
    listPorts(0);
}

} // extern "C"

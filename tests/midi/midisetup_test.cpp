/* The MIDI Setup window's table over the registry's ports: a row per port, inputs first; cell
   edits acting on the port record, clamped to the menus' letters and offsets; a deleted port's
   row gone, and a row whose port the registry no longer lists left alone. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "midi/sysmidi.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "zov/dataview.h"

namespace {

using zovtest::MidiTest;

class MidiSetup : public MidiTest {
protected:
    // The window's patcher is freed while the ports it shows still exist, since the base TearDown
    // deletes them. A test that never opened the window gets null here and skips the free.
    void TearDown() override
    {
        if (t_object *patcher = zov::midi::midiSetupPatcher())
            object_free(patcher);
        MidiTest::TearDown();
    }

    t_object *viewer()
    {
        midisetup_show();
        return zov::midi::midiSetupViewer();
    }

    static std::vector<t_rowref> rows(t_object *viewer)
    {
        // Both start at zero and null, so a call that fills in nothing gives an empty vector
        // rather than a read through a wild pointer.
        long count = 0;
        t_rowref *all = nullptr;
        jdataview_getallrows(zov::midi::midiSetupDataView(viewer), &count, &all);
        std::vector<t_rowref> out(all, all + (all ? count : 0));
        // The array is the caller's to free; the row references have been copied into the vector
        // by now.
        if (all)
            sysmem_freeptr(all);
        return out;
    }

    static std::string text(t_object *viewer, const char *column, t_rowref row)
    {
        // The "?" marks a cell the viewer never answered for. An expected "" therefore passes only
        // if the method really wrote an empty string.
        char buffer[256] = "?";
        object_method(viewer, gensym("getcelltext"), gensym(column), row, buffer, reinterpret_cast<void *>(256L));
        return buffer;
    }

    /* The row showing this port name. */
    static t_rowref rowNamed(t_object *viewer, const std::string &name)
    {
        // Matches on the displayed text, not on the port record, so a port that is listed but not
        // shown gives null. With duplicate names the first row wins.
        for (t_rowref row : rows(viewer))
            if (text(viewer, "name", row) == name)
                return row;
        return nullptr;
    }

    static void set(t_object *viewer, const char *column, t_rowref row, t_atom value)
    {
        // The message name is built from the column: "offset" sends "offset_setvalue" with one
        // atom. The atom is this function's own copy and lives until the call returns.
        object_method(viewer, gensym((std::string(column) + "_setvalue").c_str()), gensym(column), row,
                      reinterpret_cast<void *>(1L), &value);
    }

    static t_midiport *portNamed(long isinput, const char *name)
    {
        t_linklist *list = isinput ? sysmidi_getinports(sysmidi_getinstance()) : sysmidi_getoutports(sysmidi_getinstance());
        for (t_atom_long i = 0; list && i < linklist_getsize(list); ++i) {
            auto *port = static_cast<t_midiport *>(linklist_getindex(list, i));
            // Symbols are unique per spelling, so comparing pointers compares names.
            if (port->p_name == gensym(name))
                return port;
        }
        return nullptr;
    }
};

TEST_F(MidiSetup, TheTableHasARowPerPortInputsFirst)
{
    makePorts({"Keys", "Pads"}, {"Synth"});
    t_object *x = viewer();
    ASSERT_NE(x, nullptr) << "no deviceviewer in the window";
    const std::vector<t_rowref> all = rows(x);
    // Counts come from the registry, not from the three names above, because makePorts clears only
    // the fake driver's ports and others may be listed.
    const long inputs = linklist_getsize(sysmidi_getinports(sysmidi_getinstance()));
    const long outputs = linklist_getsize(sysmidi_getoutports(sysmidi_getinstance()));
    ASSERT_EQ(static_cast<long>(all.size()), inputs + outputs);
    for (long i = 0; i < static_cast<long>(all.size()); ++i)
        EXPECT_EQ(text(x, "kind", all[i]), i < inputs ? "input" : "output") << i;
    for (const char *name : {"Keys", "Pads", "Synth"})
        EXPECT_NE(rowNamed(x, name), nullptr) << name;
}

TEST_F(MidiSetup, CellEditsActOnThePortWithinTheMenus)
{
    makePorts({"Keys"}, {"Synth"});
    t_object *x = viewer();
    ASSERT_NE(x, nullptr);
    t_rowref keys = rowNamed(x, "Keys");
    t_midiport *port = portNamed(1, "Keys");
    ASSERT_TRUE(keys && port);
    t_atom a;
    // A null letter sends the number instead, and -1 in abbrev or offset leaves that field
    // unchecked. Letters count from a = 1, so "c" stores 3, 99 clamps to 26 and -1 to 0, shown as
    // "-". Offsets are sent as a menu index and stored times 16: 3 gives 48, 99 stops at index 19,
    // which is 304.
    const struct {
        const char *column;
        t_atom_long value;
        const char *letter;
        int abbrev, offset;
        const char *shown;
    } rows[] = {
        {"abbrev", 0, "c", 3, -1, "c"},   {"offset", 3, nullptr, -1, 48, "48"},
        {"abbrev", 99, nullptr, 26, -1, "z"}, {"abbrev", -1, nullptr, 0, -1, "-"},
        {"offset", 99, nullptr, -1, 304, "304"}, {"offset", -1, nullptr, -1, 0, "0"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.column) + " " + std::to_string(row.value));
        if (row.letter)
            atom_setsym(&a, gensym(row.letter));
        else
            atom_setlong(&a, row.value);
        set(x, row.column, keys, a);
        if (row.abbrev >= 0) {
            EXPECT_EQ(port->p_abbrev, row.abbrev);
        }
        if (row.offset >= 0) {
            EXPECT_EQ(port->p_offset, row.offset);
        }
        EXPECT_EQ(text(x, row.column, keys), row.shown);
    }
    atom_setlong(&a, 0);
    set(x, "enable", keys, a);
    EXPECT_EQ(port->p_enabled, 0);
    // Any nonzero value must be stored as exactly 1, so 5 does not reach the record.
    atom_setlong(&a, 5);
    set(x, "enable", keys, a);
    EXPECT_EQ(port->p_enabled, 1);
}

TEST_F(MidiSetup, ADeletedPortsRowGoesAndAnUnlistedPortIsNeverTouched)
{
    makePorts({"Keys"}, {"Synth", "Spare"});
    t_object *x = viewer();
    ASSERT_NE(x, nullptr);
    const size_t before = rows(x).size();
    t_midiport *spare = portNamed(0, "Spare");
    ASSERT_NE(spare, nullptr);
    spare->p_marked = 1;
    sysmidi_deletemarked(0);
    EXPECT_EQ(rows(x).size(), before - 1);
    EXPECT_EQ(rowNamed(x, "Spare"), nullptr);

    // A row whose port has left the registry's list (not yet announced) reads empty and takes
    // no edit.
    t_rowref synth = rowNamed(x, "Synth");
    // Fetched before the unlisting, because portNamed searches the registry's list and could not
    // find it afterwards.
    t_midiport *port = portNamed(0, "Synth");
    ASSERT_TRUE(synth && port);
    t_linklist *outputs = sysmidi_getoutports(sysmidi_getinstance());
    // Chucking takes the port off the list without freeing it, so the pointer can still be
    // inspected and put back.
    linklist_chuckobject(outputs, port);
    t_atom a;
    atom_setlong(&a, 7);
    set(x, "offset", synth, a);
    EXPECT_EQ(port->p_offset, 0);
    EXPECT_EQ(text(x, "name", synth), "");
    linklist_append(outputs, port);
    set(x, "offset", synth, a);
    // The same row reference works again once the port is back: index 7 becomes 112.
    EXPECT_EQ(port->p_offset, 7 * 16) << "listed again, the row acts";
}

} // namespace

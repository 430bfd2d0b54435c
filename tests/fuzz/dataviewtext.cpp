/* Any bytes as the texts of a data view and a sectioned table: split at 0xFF into cell texts,
   section names and keys. A data view of 1,000 rows takes the cell texts (in turn), is painted,
   searched by typing the keys (each a key press, a clock step of 0 to 1,270 ms apart) and
   copied whole; a sectioned table takes the section names (each section's header, open state
   and row count from the name's first bytes), is painted and stepped through with Down and
   Up. Checks: the copy is every row's text up to its first NUL, one line a row; the table's
   rows are the sum of its sections' and a selection never rests on a header that cannot be
   selected. Run it under Xvfb, as the toolkit suites run. */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "data/datastartup.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/fontresolve.h"

/* The toolkit, never shut down (at exit JUCE's own statics may already be gone: libFuzzer ends
   with exit); kept where the leak checker sees it. */
juce::ScopedJuceInitialiser_GUI *zovFuzzDataViewToolkit = nullptr;

namespace {

// Milliseconds that clock() reports to the data view. Only the key loop in dataView() moves it,
// and it is not set back between inputs, so just the gaps between keys carry meaning.
juce::uint32 g_now = 0;

// The t_object comes first, so a pointer to the struct and one to its ob are the same address;
// View keeps to this too.
struct Client {
    t_object ob;
};

struct View {
    t_object ob;
    juce::Component *holder;
};

// The row reference is the address of a string in dataView()'s rows. At most size - 1 bytes are
// copied, to leave room for the NUL: a text of 10 bytes in a buffer of 8 gives 7 bytes and the
// NUL. Size must be at least 1. A NUL within the text is copied as it is, so a reader stops there.
void getCellText(Client *, t_symbol *, std::string *row, char *buffer, long size)
{
    const std::size_t n = std::min(row->size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, row->data(), n);
    buffer[n] = '\0';
}

// Stands in for a patcher view by taking the component into holder, which must therefore be set
// before this message can arrive.
void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

juce::uint32 clock() { return g_now; }

t_class *g_client = nullptr;
t_class *g_view = nullptr;

struct Section {
    juce::String name;
    bool header, open, selectable;
    int rows;
};

// A table model read straight from a vector. A section's handle is the address of its element, so
// sections must be complete before a table sees the model: growing the vector later could move the
// elements and leave the table with dangling handles.
struct Model : zov::toolkit::HierarchicalTableListBoxModel {
    std::vector<Section> sections;
    static Section &of(void *s) { return *static_cast<Section *>(s); }
    int getNumSections() override { return static_cast<int>(sections.size()); }
    void *getSectionAtIndex(int i) override { return &sections[static_cast<std::size_t>(i)]; }
    bool sectionHeaderIsSelectable(void *s) override { return of(s).selectable; }
    bool isSectionOpen(void *s) override { return of(s).open; }
    // Written back to the section, so that the next isSectionOpen() agrees with what the table
    // asked for.
    void sectionSetOpen(void *s, bool open) override { of(s).open = open; }
    bool sectionShowsAll(void *) override { return true; }
    bool isSectionHeaderVisible(void *s) override { return of(s).header; }
    bool sectionHeaderDrawsGradient(void *) override { return true; }
    int getNumRowsForSection(void *s) override { return of(s).rows; }
    juce::String getSectionHeaderName(void *s) override { return of(s).name; }
    int getSectionDefaultShowingItemCount(void *) override { return 3; }
    juce::Image getSectionHeaderIcon(void *) override { return {}; }
    juce::Font getSectionHeaderFont(void *) override { return juce::Font(15.0f); }
    void paintSectionCell(juce::Graphics &g, void *s, int row, int, int w, int h, bool) override
    {
        g.drawText(of(s).name + juce::String(row), 0, 0, w, h, juce::Justification::centredLeft, true);
    }
    void paintSectionRowBackground(juce::Graphics &, void *, int, int, int, bool) override {}
    // This model supplies no cell components. As in JUCE's own table model, a component that is
    // not handed back has to be deleted here; deleting null does nothing.
    juce::Component *refreshComponentForSectionCell(void *, int, int, bool, juce::Component *existing) override
    {
        delete existing;
        return nullptr;
    }
    void sectionCellClicked(void *, int, int, const juce::MouseEvent &) override {}
    void sectionCellDoubleClicked(void *, int, int, const juce::MouseEvent &) override {}
    void backgroundClicked() override {}
    void sortOrderChanged(int, bool) override {}
    juce::String getSectionCellTooltip(void *, int, int) override { return {}; }
    juce::String getSectionDragSourceDescription(void *, const juce::SparseSet<int> &) override { return {}; }
    void mouseEnteredSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseExitedSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void mouseMovedInSectionCell(void *, int, int, const juce::MouseEvent &) override {}
    void paintBackground(juce::Graphics &, int, int, int, int) override {}
    void returnKeyPressedInSection(void *, int) override {}
    void deleteKeyPressedInSection(void *, int) override {}
    bool otherKeyPressedInSection(const juce::KeyPress &, void *, int) override { return false; }
    bool keyPressedWhenNothingSelected(const juce::KeyPress &) override { return false; }
    bool ignoreAllKeyPresses() override { return false; }
    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override { return juce::Colours::grey; }
    juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colours::black; }
    juce::Colour getSectionItemBackgroundColour(void *, int, bool) override { return juce::Colours::white; }
    void getSectionHeaderOutline(bool &top, bool &bottom) override { top = bottom = true; }
    void selectedRowsChangedInSection(void *, int) override {}
    int getColumnAutoSizeWidthForSection(void *, int) override { return 50; }
};

// Gives one piece more than there are 0xFF bytes, empty ones included: a, 0xFF, 0xFF, b becomes
// "a", "" and "b". Even empty input gives one empty piece, so the caller may take back()
// unchecked.
std::vector<std::string> split(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

// Builds the view, paints it, types the keys, copies all rows and takes everything down again, so
// no data view object is carried over to the next input.
void dataView(const std::vector<std::string> &texts, const std::string &keys)
{
    std::vector<std::string> rows(1000);
    // With three texts, rows 0, 3, 6 and so on up to 999 share the first one. With none, the rows
    // are empty but still there.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = texts.empty() ? std::string() : texts[i % texts.size()];
    auto *client = static_cast<Client *>(object_alloc(g_client));
    t_object *dv = jdataview_new();
    jdataview_setclient(dv, &client->ob);
    t_object *column = jdataview_addcolumn(dv, gensym("text"), nullptr, 1);
    jdataview_setsearchcolumn(dv, column);
    // The references point into rows, which must be neither resized nor destroyed while the data
    // view can still ask for a cell.
    std::vector<t_rowref> refs;
    for (std::string &r : rows)
        refs.push_back(&r);
    jdataview_addrows(dv, static_cast<long>(refs.size()), refs.data());

    juce::Component holder;
    holder.setSize(300, 200);
    auto *view = static_cast<View *>(object_alloc(g_view));
    // Set before jdataview_patchervis(), since setContained() dereferences it. The holder is on
    // the stack and so has to outlast the view's time on screen.
    view->holder = &holder;
    jdataview_patchervis(dv, &view->ob, nullptr);
    zov::toolkit::DataViewComponent *c = zov::toolkit::dataViewComponent(dv, &view->ob);
    EXPECT_NE(nullptr, c);
    if (c) {
        c->setBounds(0, 0, 300, 200);
        // The image is thrown away; the snapshot is taken to make the component paint without a
        // window.
        c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
        for (unsigned char k : keys) {
            // The clock moves before the key is handled. The top bit is dropped: 'a' (97) comes
            // 970 ms after the key before it, while 0x80 comes at the same moment.
            g_now += (k & 0x7F) * 10u;
            // Called directly rather than through JUCE's keyboard focus, with the selection as the
            // previous key left it.
            c->otherKeyPressedInSection(juce::KeyPress(k, 0, static_cast<juce::juce_wchar>(k)),
                                        jdataview_getnthsection(dv, 0), c->getTable()->getSelectedRow());
        }
        EXPECT_LE(c->selectedRowCount(), 1);
        c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
    }
    char *copied = nullptr;
    jdataview_gettextinrows(dv, refs.data(), static_cast<long>(refs.size()), "\t", &copied);
    std::string expected;
    // c_str() cuts each text at its first NUL, as the copy does: "ab", NUL, "cd" is expected as
    // "ab" and a newline. An empty row still adds its newline. The tab never shows, as there is
    // one column.
    for (const std::string &r : rows)
        expected += std::string(r.c_str()) + "\n";
    EXPECT_EQ(expected, copied ? std::string(copied) : std::string());
    sysmem_freeptr(copied);
    // Hidden first, while view and holder still exist. The data view is then freed before its
    // client, to which it holds a pointer.
    jdataview_patcherinvis(dv, &view->ob);
    object_free(dv);
    object_free(view);
    object_free(client);
}

void sectionedTable(const std::vector<std::string> &names)
{
    Model model;
    for (const std::string &n : names) {
        // Reads a byte of the name, or 0 past its end, so empty and one-byte names need no special
        // case.
        const auto at = [&n](std::size_t i) { return i < n.size() ? static_cast<unsigned char>(n[i]) : 0u; };
        // The flags come from the raw bytes, the title from the cleaned text. For "Ez", 'E' (69)
        // has bits 0 and 2 set: header shown, section closed, header selectable; 'z' (122) gives
        // 122 % 40 = 2 rows. "E" alone gives 0 rows.
        model.sections.push_back({juce::String::fromUTF8(zov::toolkit::validUtf8(n).c_str()), (at(0) & 1) != 0,
                                  (at(0) & 2) != 0, (at(0) & 4) != 0, static_cast<int>(at(1) % 40)});
    }
    // Declared after the model, so it is destroyed first and never holds a pointer to a dead
    // model.
    zov::toolkit::HierarchicalTableListBox table({}, &model);
    table.getHeader().addColumn("one", 1, 100);
    table.getHeader().addColumn("two", 2, 100);
    table.setBounds(0, 0, 240, 300);
    // Whether the selection is circular hangs on the length of the first name: "abc" turns it on,
    // "ab" off.
    model.selectionIsCircular = !names.empty() && (names[0].size() & 1);
    table.createComponentSnapshot(table.getLocalBounds(), true, 1.0f);
    int total = 0;
    for (Section &s : model.sections)
        total += table.sectionRowCount(&s);
    EXPECT_EQ(total, table.getNumRows());
    // Two steps down, then one up, four times over, so that both directions are tried from
    // changing rows.
    for (int step = 0; step < 12; ++step) {
        if (step % 3 == 2)
            table.selectPrevious();
        else
            table.selectNext();
        const int row = table.getSelectedRow();
        // A negative row means no selection, as in a table without rows, and leaves nothing to
        // look up.
        if (row < 0)
            continue;
        void *section = nullptr;
        int inSection = 0;
        bool header = false;
        table.rowToSectionAndRow(row, &section, inSection, header);
        EXPECT_NE(nullptr, section);
        if (header) {
            EXPECT_TRUE(model.sectionHeaderIsSelectable(section));
        }
    }
    table.createComponentSnapshot(table.getLocalBounds(), true, 1.0f);
}

} // namespace

// The classes must be registered and the clock seam set before the first input, as dataView()
// allocates from g_client and g_view without checking them.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::data::addDataStartup();
    zov::start_object_system();
    zovFuzzDataViewToolkit = new juce::ScopedJuceInitialiser_GUI;
    zov::ConsoleSink::instance().setEcho(false);
    g_client = class_new("fuzzdataviewclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    // Not callable with atoms, because the arguments are raw pointers and a size.
    class_addmethod(g_client, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_client);
    g_view = class_new("fuzzdataviewview", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(g_view, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_view);
    zov::toolkit::DataViewSeams seams;
    // With the clock driven by the keys, their timing depends on the input and not on the
    // machine's speed.
    seams.now = &clock;
    zov::toolkit::setDataViewSeams(seams);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // For a, 0xFF, S, 0xFE, T, 0xFF, k the cell text is "a", the sections are "S" and "T", and the
    // key is "k". Without any 0xFF the whole input is keys, and the table gets no sections.
    std::vector<std::string> pieces = split(data, size);
    /* The last piece is the keys, the one before the section names (split again at 0xFE), the
       rest the cell texts. */
    const std::string keys = pieces.back();
    pieces.pop_back();
    std::vector<std::string> names;
    if (!pieces.empty()) {
        std::string joined = pieces.back();
        pieces.pop_back();
        names.emplace_back();
        for (char ch : joined) {
            if (static_cast<unsigned char>(ch) == 0xFE)
                names.emplace_back();
            else
                names.back() += ch;
        }
    }
    dataView(pieces, keys);
    sectionedTable(names);
    return 0;
}

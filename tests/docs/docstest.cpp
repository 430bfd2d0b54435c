/*
 * Builds the world the documentation suites run in and the tools they inspect it with. The suite
 * set-up registers the documentation classes one time per process, and each test starts with an
 * empty message log. A recorder object turns what it hears into lines of that shared log, and on
 * request frees the box a test has put in the shared slot. The markup helpers build on one
 * another: make the box, set its text, read the tokens back, find a point over one of them and
 * click there.
 */
#include "docstest.h"

#include "browserui/boxes/browserboxes.h"
#include "docs/reference/helpover.h"
#include "docs/reference/referencepages.h"
#include "docs/reference/refbar.h"
#include "docs/reference/refbarwindow.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "kernel/memory.h"

namespace zovtest {

namespace {

t_class *g_recorder = nullptr;

std::string atomsText(long argc, t_atom *argv)
{
    // The conversion hands back a buffer that belongs to the caller, so it is copied and then
    // freed. No atoms or a failed conversion gives an empty string.
    long size = 0;
    char *text = nullptr;
    if (argc <= 0 || atom_gettext(argc, argv, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS) != ZOV_ERR_NONE || !text)
        return {};
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

void recordAnything(t_object *, t_symbol *s, long argc, t_atom *argv)
{
    std::string line = s ? s->s_name : "";
    std::string rest = atomsText(argc, argv);
    // A message without arguments stays the bare selector with no trailing space; "set" with 1 and
    // 2 becomes "set 1 2".
    recorded().push_back(rest.empty() ? line : line + " " + rest);
}

void recordAtoms(t_object *, long argc, t_atom *argv) { recorded().push_back("atoms " + atomsText(argc, argv)); }

void recordText(t_object *, const char *text) { recorded().push_back(std::string("text ") + (text ? text : "")); }

void freeBox(t_object *, t_symbol *, long, t_atom *)
{
    if (t_object *box = boxToFree()) {
        // The slot is emptied before the free, so a "freebox" that arrives while the box goes away
        // finds nothing to free twice.
        boxToFree() = nullptr;
        object_free(box);
    }
}

void *recorderNew(t_symbol *, long, t_atom *) { return object_alloc(g_recorder); }

} // namespace

t_object *&boxToFree()
{
    static t_object *box = nullptr;
    return box;
}

std::vector<std::string> &recorded()
{
    static std::vector<std::string> lines;
    return lines;
}

t_object *newRecorder()
{
    if (!g_recorder) {
        g_recorder = class_new("docstest_recorder", zov::asMethod(&recorderNew), nullptr, sizeof(t_object), nullptr,
                               ATOM_VARLIST, 0);
        class_addmethod(g_recorder, zov::asMethod(&recordAnything), "anything", ATOM_VARLIST, 0);
        class_addmethod(g_recorder, zov::asMethod(&recordAnything), "list", ATOM_VARLIST, 0);
        // These two take plain C arguments instead of a typed message, so they are reached by an
        // untyped call from C++.
        class_addmethod(g_recorder, zov::asMethod(&recordAtoms), "heard", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_recorder, zov::asMethod(&recordText), "heardtext", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_recorder, zov::asMethod(&freeBox), "freebox", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), g_recorder);
    }
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("docstest_recorder"), 0, nullptr));
}

void DocsTest::SetUpTestSuite()
{
    ViewTest::SetUpTestSuite();
    // Derived suites run this set-up again in the same process, while the classes may be
    // registered only once.
    static bool installed = false;
    if (!installed) {
        zov::docs::installReferenceServices();
        markup_initclass();
        zov::browserui::browserboxes_initclasses();
        refbar_initclass();
        refbarwindow_initclass();
        helpover_initclass();
    }
    installed = true;
}

void DocsTest::SetUp()
{
    ViewTest::SetUp();
    recorded().clear();
}

t_markup *DocsTest::makeMarkup(const std::string &attributes)
{
    // The attributes are spliced in before the closing brace, so a text that isn't empty has to
    // begin with a comma.
    t_jbox *b = make(R"({"zovclass": "markup", "patching_rect": [0, 0, 300, 200])" + attributes + "}");
    if (!b)
        return nullptr;
    auto *x = reinterpret_cast<t_markup *>(b);
    if (!zov::docs::markupViewComponent(x))
        newView();
    if (zov::docs::MarkupComponent *c = zov::docs::markupViewComponent(x))
        c->setSize(300, 200);
    return x;
}

zov::docs::HypertextComponent &DocsTest::hypertext(t_markup *x)
{
    // The box must already have its component, as one from makeMarkup does; the pointer is not
    // checked.
    return zov::docs::markupViewComponent(x)->getHypertext();
}

void DocsTest::setText(t_markup *x, const char *markup)
{
    t_atom a;
    atom_setsym(&a, gensym(markup));
    object_attr_setvalueof(x, gensym("text"), 1, &a);
}

std::string DocsTest::shown(const zov::docs::HypertextComponent &h)
{
    std::string out;
    for (const auto &t : h.getTokens())
        out += t.text.toStdString();
    return out;
}

juce::Point<float> DocsTest::pointOf(const zov::docs::HypertextComponent &h, int token)
{
    // Tries pixel centres row by row from the top, so a token wrapped over two lines is hit in its
    // upper one.
    for (int y = 0; y < h.getHeight(); ++y)
        for (int x = 0; x < h.getWidth(); ++x) {
            juce::Point<float> p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            if (h.tokenAt(p) == token)
                return p;
        }
    ADD_FAILURE() << "no point over token " << token;
    return {-1, -1};
}

void DocsTest::click(zov::docs::HypertextComponent &h, juce::Point<float> down, juce::Point<float> up)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    auto event = [&](juce::Point<float> at, juce::ModifierKeys mods) {
        // Both events carry the press point as their mouse-down position and count as one click
        // without a drag, even when the release lies elsewhere.
        return juce::MouseEvent(source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &h, &h, now, down, now, 1, false);
    };
    // Handling the press may delete the component, so the release is sent only while it still
    // exists.
    juce::Component::SafePointer<zov::docs::HypertextComponent> alive(&h);
    h.mouseDown(event(down, juce::ModifierKeys::leftButtonModifier));
    if (alive)
        h.mouseUp(event(up, juce::ModifierKeys()));
}

} // namespace zovtest

/* Any bytes as a markup box's text, with the two elements the reference views define ("o", a
   bold link to an object, and "m", a plain name in a colour): parsed by "layout" into the
   hypertext of a 300-pixel markup component, painted, laid out again at 100 pixels and painted
   again. Checks: the tokens keep their order in the laid-out text, every link's range lies
   within the tokens, and every point asks for a token that exists or none. Run it under Xvfb,
   as the toolkit suites run. */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "data/datastartup.h"
#include "docs/markup/layout.h"
#include "docs/markup/markupcomponent.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

t_hashtab *g_elements = nullptr;

void check(const zov::docs::HypertextComponent &h)
{
    const auto &tokens = h.getTokens();
    for (std::size_t i = 1; i < tokens.size(); ++i)
        EXPECT_EQ(tokens[i].firstCharacter, tokens[i - 1].firstCharacter + tokens[i - 1].text.length());
    for (const auto &link : h.getLinks()) {
        EXPECT_GE(link->firstToken, 0);
        EXPECT_LE(link->firstToken, link->lastToken + 1);
        EXPECT_LT(link->lastToken, static_cast<int>(tokens.size()));
    }
    const int down = std::max(7, h.getHeight() / 150), across = std::max(5, h.getWidth() / 60);
    for (int y = -2; y < h.getHeight() + 2; y += down)
        for (int x = -2; x < h.getWidth() + 2; x += across) {
            const int token = h.tokenAt({static_cast<float>(x), static_cast<float>(y)});
            EXPECT_GE(token, -1);
            EXPECT_LT(token, static_cast<int>(tokens.size()));
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::data::addDataStartup();
    zov::start_object_system();
    static juce::ScopedJuceInitialiser_GUI *const gui = new juce::ScopedJuceInitialiser_GUI;
    (void)gui;
    zov::ConsoleSink::instance().setEcho(false);
    layout_initclass();
    g_elements = hashtab_new(0);
    const t_jrgba none{0, 0, 0, 0}, grey{0.3, 0.3, 0.3, 1};
    hashtab_storeflags(g_elements, gensym("o"),
                       reinterpret_cast<t_object *>(element_new(gensym("o"), gensym("openobject %s"), 1, 1, 0, 0, &none)),
                       OBJ_FLAG_MEMORY);
    hashtab_storeflags(g_elements, gensym("m"),
                       reinterpret_cast<t_object *>(element_new(gensym("m"), gensym("%s"), 0, 0, 1, 1, &grey)),
                       OBJ_FLAG_MEMORY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    zov::docs::MarkupComponent component(nullptr, true);
    component.setSize(300, 200);
    auto *layout = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("layout"), 0, nullptr));
    if (!layout)
        return 0;
    const t_jrgba black{0, 0, 0, 1}, blue{0, 0, 1, 1};
    object_method(layout, gensym("setcomponent"), &component);
    object_method(layout, gensym("setinitialfont"), gensym("Arial"), reinterpret_cast<void *>(12), &black);
    object_method(layout, gensym("setlinkstyle"), reinterpret_cast<void *>(0), reinterpret_cast<void *>(1), &blue);
    object_method(layout, gensym("initparsing"), const_cast<char *>(text.c_str()), g_elements);
    object_method(layout, gensym("parse"));
    object_free(layout);
    zov::docs::HypertextComponent &h = component.getHypertext();
    h.relayout();
    component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    check(h);
    component.setSize(100, 200);
    component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    check(h);
    return 0;
}

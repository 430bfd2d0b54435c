/* A reference text of about 22 KB (200 links, three fonts: plain and bold Liberation Sans and
   Liberation Serif, which "Arial" and the serif face resolve to) parsed by "layout" into a markup
   component 300 pixels wide, laid out and painted into an image, beside JUCE's AttributedString
   and TextLayout laying out and drawing the same runs (as the parse leaves them) into the same
   image. Items are texts; the figure to watch is the ratio of the two, in milliseconds. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "data/datastartup.h"
#include "docs/markup/layout.h"
#include "docs/markup/markupcomponent.h"
#include "kernel/consolesink.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

constexpr int kWidth = 300;

std::string referenceText()
{
    static const char *const words[] = {"the", "message", "sets", "a", "value", "of", "outlet", "when",
                                        "list", "output", "number", "inlet", "bang", "stored", "sends"};
    std::string text;
    unsigned seed = 7u;
    auto word = [&] {
        seed = seed * 1103515245u + 12345u;
        return std::string(words[(seed >> 16) % 15]);
    };
    for (int link = 0; link < 200; ++link) {
        for (int w = 0; w < 1; ++w)
            text += word() + " ";
        text += "<b>" + word() + "</b> ";
        text += "<font face=\"Liberation Serif\" size=\"14\">" + word() + "</font> ";
        text += "<a href=\"page " + std::to_string(link) + "\" title=\"" + word() + "\">" + word() + "</a>";
        text += link % 10 == 9 ? "<br/>" : ", ";
    }
    return text;
}

struct World {
    World()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zov::ConsoleSink::instance().setEcho(false);
        layout_initclass();
        elements = hashtab_new(0);
        text = referenceText();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_hashtab *elements = nullptr;
    std::string text;
};

World &world()
{
    static World w;
    return w;
}

/* Parses the text into the component: the hypertext as a markup box's view shows it. */
void parseInto(zov::docs::MarkupComponent &component, const std::string &text)
{
    auto *layout = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("layout"), 0, nullptr));
    const t_jrgba black{0, 0, 0, 1}, blue{0, 0, 1, 1};
    object_method(layout, gensym("setcomponent"), &component);
    object_method(layout, gensym("setinitialfont"), gensym("Arial"), reinterpret_cast<void *>(12), &black);
    object_method(layout, gensym("setlinkstyle"), reinterpret_cast<void *>(0), reinterpret_cast<void *>(1), &blue);
    object_method(layout, gensym("initparsing"), const_cast<char *>(text.c_str()), world().elements);
    object_method(layout, gensym("parse"));
    object_free(layout);
}

void BM_MarkupParseLayoutPaint(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        zov::docs::MarkupComponent component(nullptr, false);
        component.setSize(kWidth, 200);
        parseInto(component, w.text);
        zov::docs::HypertextComponent &h = component.getHypertext();
        juce::Image image(juce::Image::ARGB, kWidth, std::max(1, h.getHeight()), true);
        juce::Graphics g(image);
        h.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = static_cast<double>(w.text.size());
}

void BM_AttributedStringAndTextLayoutPeer(benchmark::State &state)
{
    World &w = world();
    /* The runs the parse makes, taken once: the peer starts from them. */
    zov::docs::MarkupComponent parsed(nullptr, false);
    parsed.setSize(kWidth, 200);
    parseInto(parsed, w.text);
    const auto &tokens = parsed.getHypertext().getTokens();
    for (auto _ : state) {
        juce::AttributedString text;
        text.setWordWrap(juce::AttributedString::byWord);
        text.setJustification(juce::Justification::centredLeft);
        for (std::size_t first = 0; first < tokens.size();) {
            std::size_t last = first + 1;
            juce::StringArray pieces;
            pieces.add(tokens[first].text);
            while (last < tokens.size() && tokens[last].font == tokens[first].font &&
                   tokens[last].colour == tokens[first].colour)
                pieces.add(tokens[last++].text);
            text.append(pieces.joinIntoString({}).replaceCharacter('\r', '\n'), tokens[first].font, tokens[first].colour);
            first = last;
        }
        juce::TextLayout layout;
        layout.createLayout(text, static_cast<float>(kWidth));
        juce::Image image(juce::Image::ARGB, kWidth, std::max(1, static_cast<int>(layout.getHeight())), true);
        juce::Graphics g(image);
        layout.draw(g, {0.0f, 0.0f, layout.getWidth(), layout.getHeight()});
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs"] = static_cast<double>(tokens.size());
}

BENCHMARK(BM_MarkupParseLayoutPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttributedStringAndTextLayoutPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/* The Lessons list: 1,000 lesson rows with covers (the catalogue scanned from 100 folders of ten
   lessons, each folder's cover a 260 by 200 picture of its own name, found along the search
   path), the list 250 by 560 in the Lessons tab's
   windowless view, one wheel step each turn (down 25 steps, then up 25) and the list drawn
   whole into an image; beside a plain juce::ListBox of the same size, rows and covers, scrolled
   and drawn the same way. Items are wheel steps; each must stay under 16 ms. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/simpleprefs.h"
#include "benchhome.h"
#include "browserui/boxes/browserboxes.h"
#include "browserui/calendar/calendar.h"
#include "docs/lessons/lesson.h"
#include "docs/lessons/lessonbrowser.h"
#include "docs/lessons/lessoncatalogue.h"
#include "files/pathnames.h"
#include "toolkit/boxes/rectbar.h"
#include "viewlayers.h"
#include "zov/patcherview.h"
#include "zov/searchpath.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100, kPerFolder = 10, kRows = kFolders * kPerFolder, kWidth = 250, kHeight = 600;
constexpr int kStepsEachWay = 25;

juce::Image coverPicture()
{
    juce::Image image(juce::Image::ARGB, 260, 200, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::darkorange, 0, 0, juce::Colours::navy, 260, 200, false));
    g.fillAll();
    g.setColour(juce::Colours::white);
    g.drawEllipse(60, 40, 140, 120, 6);
    return image;
}

std::string lessonText(int i)
{
    return R"({"metadata": {"title": "Lesson )" + std::to_string(i) + R"(", "id": "lesson)" + std::to_string(i) +
           R"(", "estimated_time": 20, "level": "intermediate", "sequence": )" + std::to_string(i) +
           R"(, "description": "How patch cords carry messages from one box to the next, step by step"},
           "files": {"start_patcher": "start.zovpat", "coverimage": "cover)" + std::to_string(i / kPerFolder) + R"(.png"}, "steps": [{}, {}]})";
}

/* A wheel step over the list box: down for the first half of each round, then up. */
void wheel(juce::ListBox &list, int step)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at(40.0f, 100.0f);
    const juce::MouseEvent e(source, at, {}, 0, 0, 0, 0, 0, &list, &list, juce::Time::getCurrentTime(), at,
                             juce::Time::getCurrentTime(), 0, false);
    juce::MouseWheelDetails details{};
    details.deltaY = step % (2 * kStepsEachWay) < kStepsEachWay ? -0.25f : 0.25f;
    list.mouseWheelMove(e, details);
    // The scroll bar tells the viewport at the message loop's next turn; the step does it now.
    juce::Viewport &view = *list.getViewport();
    view.setViewPosition(view.getViewPositionX(), juce::roundToInt(list.getVerticalScrollBar().getCurrentRangeStart()));
}

struct World {
    World()
    {
        home = zovbench::startFilesInTemporaryHome();
        gui = zovbench::startViewLayers();
        simpleprefs_init();
        calendar_init();
        lesson_initclass();
        zov::browserui::browserboxes_initclasses();
        rectbar_initclass();
        lessonbrowser_initclass();
        const std::string root = home + "/lessons";
        juce::PNGImageFormat png;
        const juce::Image picture = coverPicture();
        for (int f = 0; f < kFolders; ++f) {
            const fs::path folder = fs::path(root) / std::to_string(f);
            fs::create_directories(folder);
            juce::FileOutputStream out{juce::File((folder / ("cover" + std::to_string(f) + ".png")).string())};
            png.writeImageToStream(picture, out);
            for (int i = 0; i < kPerFolder; ++i)
                std::ofstream(folder / ("lesson" + std::to_string(i) + ".zovlesson")) << lessonText(f * kPerFolder + i);
        }
        cover = picture;
        char name[MAX_PATH_CHARS];
        short path = 0;
        path_frompathname((root + "/").c_str(), &path, name);
        // Covers are looked for along the search path, as a package's lessons folder is on it.
        path_addpath(path, 1, 0);
        lesson_checkfolder(path);
        browser = zov::docs::lessonbrowserBuild(nullptr);
        const zov::docs::LessonBrowserState s = zov::docs::lessonBrowserState(browser);
        if (s.view) {
            t_rect r{0, 0, kWidth, kHeight};
            patcherview_set_rect(s.view, &r);
        }
        component = zov::docs::lessonListComponent(s.list);
        for (long row = 0; row < s.filtered; ++row)
            if (zov::docs::catalogueCover(zov::docs::lessonbrowserLessonAt(browser, row)))
                ++rows;
    }
    ~World()
    {
        if (browser)
            object_free(browser);
        zov::docs::forgetCatalogue();
        fs::remove_all(home);
    }
    std::string home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    juce::Image cover;
    t_object *browser = nullptr;
    juce::Component *component = nullptr;
    long rows = 0; /* the list's rows with a cover */
};

World &world()
{
    static World w;
    return w;
}

void LessonListWheelStep(benchmark::State &state)
{
    World &w = world();
    juce::ListBox *list = w.component ? dynamic_cast<juce::ListBox *>(w.component->getChildComponent(0)) : nullptr;
    if (!list || w.rows != kRows || w.component->getHeight() <= 0) {
        state.SkipWithError("the Lessons list of every lesson with its cover was not made");
        return;
    }
    juce::Image frame(juce::Image::ARGB, w.component->getWidth(), w.component->getHeight(), true);
    int step = 0, lowest = 0;
    for (auto _ : state) {
        wheel(*list, step++);
        juce::Graphics g(frame);
        w.component->paintEntireComponent(g, false);
        lowest = std::max(lowest, list->getViewport()->getViewPositionY());
    }
    if (lowest == 0)
        state.SkipWithError("the wheel did not scroll the list");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LessonListWheelStep)->Iterations(2 * kStepsEachWay * 4)->Unit(benchmark::kMillisecond);

/* The peer's rows: the two backgrounds, a title and the cover at the right, as the list's. */
class PlainRows : public juce::ListBoxModel {
public:
    explicit PlainRows(const juce::Image &image) : cover(image) {}
    int getNumRows() override { return kRows; }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        g.fillAll(row % 2 ? juce::Colour(0xff2a2a2a) : juce::Colour(0xff333333));
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        g.drawText("Lesson " + juce::String(row), 17, 10, width - 157, 20, juce::Justification::centredLeft);
        g.drawImage(cover, juce::Rectangle<float>(float(width - 130), 0, 130, float(height)),
                    juce::RectanglePlacement::stretchToFit);
    }
    juce::Image cover;
};

void PlainListBoxWheelStep(benchmark::State &state)
{
    World &w = world();
    PlainRows rows(w.cover);
    juce::ListBox list("", &rows);
    list.setRowHeight(100);
    list.setBounds(0, 0, w.component ? w.component->getWidth() : kWidth, w.component ? w.component->getHeight() : 500);
    list.updateContent();
    juce::Image frame(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
    int step = 0, lowest = 0;
    for (auto _ : state) {
        wheel(list, step++);
        juce::Graphics g(frame);
        list.paintEntireComponent(g, false);
        lowest = std::max(lowest, list.getViewport()->getViewPositionY());
    }
    if (lowest == 0)
        state.SkipWithError("the wheel did not scroll the list");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainListBoxWheelStep)->Iterations(2 * kStepsEachWay * 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

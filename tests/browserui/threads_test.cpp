/* Where the owners meet other threads: the audio objects report the position and the end from
   the scheduler while the main thread refreshes and switches files, and the video preview's
   tick runs in the timer context while the main thread answers pictures. Under the thread
   sanitizer these are the cases that show unguarded state. */
#include "browseruitest.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "toolkit/playcirclecomponent.h"
#include "app/zovtimingmessages.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "time/mainqueue.h"
#include "waiting.h"

namespace {

using namespace browseruitest;
using PreviewCircle = zov::toolkit::PlayCircleComponent;

class OwnerThreads : public OwnerTest {};

TEST_F(OwnerThreads, PositionsAndEndsFromAnotherThreadMeetTheMainThreadsRefresh)
{
    bindEngine(1000); // 1000 frames at 1000 Hz: 1000 ms
    t_object *x = fresh("browser_audio");
    void *made = nullptr;
    zovtest::ownerMethod<zov::browser::PreviewFn>(x, "createpreviewcomponent")(x, panel(), &made);
    std::unique_ptr<PreviewCircle> circle(dynamic_cast<PreviewCircle *>(static_cast<juce::Component *>(made)));
    ASSERT_NE(circle, nullptr);
    const std::string file = write("t.wav", "");
    {
        std::ofstream out(file, std::ios::binary);
        const unsigned char header[44] = {'R', 'I', 'F', 'F', 36 + 0xD0, 7, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 1, 0, 0xE8, 3, 0, 0, 0xD0, 7, 0, 0, 2, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0xD0, 7, 0, 0};
        out.write(reinterpret_cast<const char *>(header), sizeof header);
        out << std::string(2000, '\0');
    }
    circle->setComponentID(juce::String::fromUTF8(file.c_str()));
    object_method(x, gensym("resume"), gensym(circle->getComponentID().toRawUTF8()), circle.get());
    t_object *position = lastControl("flonum");
    t_object *player = lastAudioObject("sfplay~");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(player, nullptr);
    constexpr int steps = 2000;
    std::atomic<bool> done{false};
    std::thread scheduler([&] {
        for (int i = 1; i <= steps; ++i) {
            t_atom a;
            atom_setfloat(&a, static_cast<double>(i % 1000));
            userSets(position, {a});
            if (i % 500 == 0)
                outlet_bang(outlet_nth(player, 3));
        }
        done = true;
    });
    long switches = 0;
    while (!done) {
        sched_dequeue();
        if (++switches % 50 == 0)
            object_method(x, gensym("resume"), gensym(circle->getComponentID().toRawUTF8()), circle.get());
        std::this_thread::yield();
    }
    scheduler.join();
    /* Whatever the last event was, the file plays again and reports three quarters. */
    object_method(x, gensym("resume"), gensym(circle->getComponentID().toRawUTF8()), circle.get());
    t_atom last;
    atom_setfloat(&last, 750.0);
    userSets(position, {last});
    for (int pass = 0; pass < 3; ++pass)
        sched_dequeue();
    EXPECT_DOUBLE_EQ(circle->getProgress(), 0.75);
    unbindEngine();
}

/* The results grid as the video owner addresses it. */
struct TickGrid {
    t_object ob;
    char readpending;
    std::atomic<long> *refreshes;
};

void tickGridRefresh(TickGrid *x) { ++*x->refreshes; }

TEST_F(OwnerThreads, TheVideoTickRefreshesTheGridUntilThePreviewStops)
{
    static t_class *const c = [] {
        t_class *made = class_new("tick_grid", nullptr, nullptr, sizeof(TickGrid), nullptr, 0);
        class_addattr(made, attr_offset_new("readpending", gensym("char"), 0, nullptr, nullptr, offsetof(TickGrid, readpending)));
        class_addmethod(made, zov::asMethod(&tickGridRefresh), "refreshpreview", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    auto *grid = static_cast<TickGrid *>(object_alloc(c));
    std::atomic<long> refreshes{0};
    grid->refreshes = &refreshes;
    setMovieEngine("qt");
    setMovieLibrary({{"a.mov", {1000, 320, 240}}});
    /* In overdrive the timer thread runs the clocks itself. */
    t_object *zov = zov::symbol_bound_object(gensym("zov"));
    ASSERT_NE(zov, nullptr);
    zov_overdrive(zov, 1);
    t_object *x = fresh("browser_video");
    zovtest::ownerMethod<long (*)(t_object *, t_object *)>(x, "results_customize")(x, nullptr);
    zovtest::ownerMethod<long (*)(t_object *, t_object *, long, char *, short, long)>(x, "playpreview")(
        x, &grid->ob, 0, const_cast<char *>("a.mov"), 0, 1);
    const bool ticked = zovtest::eventually([&] {
        sched_dequeue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return refreshes.load() >= 3;
    });
    EXPECT_TRUE(ticked) << refreshes.load();
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "close")(x);
    sched_dequeue();
    const long after = refreshes.load();
    /* Any tick still under way finds the preview stopped; the queue has nothing more. */
    for (int pass = 0; pass < 20; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sched_dequeue();
    }
    EXPECT_EQ(refreshes.load(), after) << "no refresh once closed";
    zov_overdrive(zov, 0);
    object_free(grid);
}

} // namespace

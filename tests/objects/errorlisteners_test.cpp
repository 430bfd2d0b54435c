/*
 * Checks how the list of error listeners fills and empties and what each error sends to those on
 * it. Some tests use the error box and watch its outlet. Others use a small native listener that
 * writes each message into a vector owned by the test and can then post, unsubscribe or free from
 * inside the callback. The fixture demands an empty list before and after each test, so a test has
 * to free the native listeners it makes. Console lines are taken out before a check that compares
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/errorlisteners.h"
#include "objects/objectstest.h"
#include "testconsole.h"

namespace {

using zov::objects::errorListenerCount;

/* A listener that records what it gets and then does its one action. */
enum class Action { None, PostError, UnsubscribeSelf, UnsubscribeOther, FreeOther };

// ob has to come first, as pointers are cast between t_object and t_listener. The memory comes
// from object_alloc, which knows only the size given to class_new and runs no C++ constructors, so
// heard points to a vector of the test instead of holding one. That vector must outlive the
// object.
struct t_listener {
    t_object ob;
    Action action;
    t_object *other;
    std::vector<std::string> *heard;
};

// Records before it acts, so a listener that unsubscribes itself still has the error that made it
// leave.
void listenerError(t_listener *x, t_symbol *s, long argc, t_atom *argv)
{
    x->heard->push_back(zovtest::messageLogText(s, argc, argv));
    switch (x->action) {
    case Action::None: break;
    case Action::PostError: object_error(&x->ob, "again"); break;
    case Action::UnsubscribeSelf: error_unsubscribe(&x->ob); break;
    case Action::UnsubscribeOther: error_unsubscribe(x->other); break;
    case Action::FreeOther:
        object_free(x->other);
        // Cleared because the action runs again at the next error and must not free the same
        // object twice.
        x->other = nullptr;
        break;
    }
}

// Runs on object_free and takes the listener off the list, so no later error is sent to freed
// memory. The FreeOther case depends on it.
void listenerFree(t_listener *x) { error_unsubscribe(&x->ob); }

t_object *newListener(Action action, std::vector<std::string> *heard, t_object *other = nullptr)
{
    // The class is registered once, by the first call in the process, and is shared by all the
    // tests that follow.
    static t_class *const c = [] {
        t_class *k = class_new("errortest_listener", nullptr, zov::asMethod(&listenerFree), sizeof(t_listener),
                               nullptr, 0);
        class_addmethod(k, zov::asMethod(&listenerError), "error", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_listener *>(object_alloc(c));
    x->action = action;
    x->other = other;
    x->heard = heard;
    // Comes after the fields are set, as an error can reach listenerError from here on and it
    // writes through heard at once.
    error_subscribe(&x->ob);
    return &x->ob;
}

class ErrorListeners : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // The counts in the tests are absolute, so a listener left over from elsewhere would shift
        // them.
        ASSERT_EQ(errorListenerCount(), 0);
    }
    void TearDown() override
    {
        // The base class tears down first, so that the count below is read after its cleanup.
        // Console lines are taken out so that they don't reach the next test.
        ObjectsTest::TearDown();
        zovtest::consoleLines();
        EXPECT_EQ(errorListenerCount(), 0) << "every listener left the list";
    }
};

// The newest listener is called first, so "second" precedes "first" for every error. An error
// without an object carries no name and colon, and a plain post reaches no listener.
TEST_F(ErrorListeners, EachErrorObjectSendsTheNameAndTheWords)
{
    t_object *first = make("error 1");
    t_object *second = make("error 1");
    t_object *foo = make("print foo");
    t_object *plain = make("print");
    watch(first, 0, "first");
    watch(second, 0, "second");

    object_error(foo, "bad thing %d", 3);
    object_error(plain, "x");
    error("no object here");
    post("not an error");
    EXPECT_EQ(heard(), (std::vector<std::string>{"second error foo: bad thing 3", "first error foo: bad thing 3",
                                                 "second error print: x", "first error print: x",
                                                 "second error no object here", "first error no object here"}));
}

TEST_F(ErrorListeners, AnErrorObjectIntoPrintPostsTheCaughtError)
{
    t_object *listener = make("error 1");
    t_object *printer = make("print");
    t_object *faulty = make("int 3");
    connect(listener, 0, printer, 0);
    zovtest::consoleLines();
    // A "send" without a name makes the int box report an error. That line is in the console
    // first, then the listener passes the message on to print, whose own line is a post and so
    // isn't caught again.
    send(faulty, 0, "send");
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<zovtest::Line>{{1, "missing or incorrect arguments to send"},
                                          {0, "error int: missing or incorrect arguments to send"}}));
}

// A repeated "on" must not add a second entry. 5.5 and -1 switch on, while 0.4 switches off as 0
// does.
TEST_F(ErrorListeners, OnAndOffSubscribeOnce)
{
    t_object *x = make("error");
    watchAll(x);
    struct Step {
        const char *message;
        long listeners;
    } steps[] = {{"1", 1}, {"1", 1}, {"5.5", 1}, {"0", 0}, {"0", 0}, {"-1", 1}, {"0.4", 0}};
    for (const Step &s : steps) {
        send(x, 0, s.message);
        EXPECT_EQ(errorListenerCount(), s.listeners) << s.message;
    }
    error("unheard");
    send(x, 0, "1");
    error("heard");
    // An error message sent straight to the box goes out of its outlet just as a dispatched one
    // does.
    send(x, 0, "error a 1");
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 error heard", "0 error a 1"}));
    // The box is still subscribed here, so the count of 0 has to come from freeing it.
    release(x);
    EXPECT_EQ(errorListenerCount(), 0) << "freeing unsubscribes";
}

TEST_F(ErrorListeners, SubscribeAndUnsubscribeByObject)
{
    std::vector<std::string> heardA, heardB;
    t_object *a = newListener(Action::None, &heardA);
    t_object *b = newListener(Action::None, &heardB);
    // Leaving twice, or with a null object, must change nothing for the others. Freeing b below
    // unsubscribes it once more.
    error_unsubscribe(b);
    error_unsubscribe(b);
    error_unsubscribe(nullptr);
    EXPECT_EQ(error_subscribe(nullptr), nullptr);
    error("one");
    EXPECT_EQ(heardA, std::vector<std::string>{"error one"});
    EXPECT_TRUE(heardB.empty());
    object_free(a);
    object_free(b);
}

TEST_F(ErrorListeners, LongTextsKeepTheFirstWordsAfterTheName)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "w" + std::to_string(i) + " ";
    std::vector<std::string> got;
    t_object *x = newListener(Action::None, &got);
    t_object *named = make("print foo");
    object_error(named, "%s", text.c_str());
    error("%s", text.c_str());
    ASSERT_EQ(got.size(), 2u);
    for (const std::string &line : got) {
        long words = 0;
        for (char ch : line)
            words += ch == ' ';
        // Each atom after the selector adds one space, so counting spaces counts atoms. The
        // object's name comes on top of the limit, which gives the named error one more.
        EXPECT_EQ(words, zov::objects::ERROR_DISPATCH_ATOMS + (line.rfind("error foo:", 0) == 0 ? 1 : 0));
    }
    // The words count from w0, so with w254 as the last one 255 of the 10000 have arrived.
    EXPECT_NE(got[1].find(" w254"), std::string::npos);
    EXPECT_EQ(got[1].find(" w255"), std::string::npos);
    object_free(x);
}

// In the first case two errors give two messages to each listener, so the error posted from within
// the callback reaches neither. In the last two the acting listener is called first, and the quiet
// one is gone before its turn at the first error.
TEST_F(ErrorListeners, ListenersThatPostOrLeaveWhileDispatched)
{
    struct Case {
        const char *name;
        Action action;
        std::vector<size_t> heardAfterTwoErrors; /* by the acting listener, then the quiet one */
    } cases[] = {
        {"posts an error", Action::PostError, {2, 2}},
        {"unsubscribes itself", Action::UnsubscribeSelf, {1, 2}},
        {"unsubscribes the other", Action::UnsubscribeOther, {2, 0}},
        {"frees the other", Action::FreeOther, {2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> quietHeard, actingHeard;
        t_object *quiet = newListener(Action::None, &quietHeard);
        /* subscribed last, so it is called first */
        t_object *acting = newListener(c.action, &actingHeard, quiet);
        error("first");
        error("second");
        EXPECT_EQ(actingHeard.size(), c.heardAfterTwoErrors[0]);
        EXPECT_EQ(quietHeard.size(), c.heardAfterTwoErrors[1]);
        // With FreeOther the first error has already freed the quiet listener.
        if (c.action != Action::FreeOther)
            object_free(quiet);
        object_free(acting);
        zovtest::consoleLines();
    }
}

// listenerError appends to a plain vector without a lock, which works only because errors from the
// workers are delivered on the main thread, inside pumpToIdle.
TEST_F(ErrorListeners, ErrorsFromOtherThreadsArriveOnTheMainThreadWhileListenersComeAndGo)
{
    std::vector<std::string> steady;
    t_object *listener = newListener(Action::None, &steady);
    t_object *poster = make("print worker");
    constexpr int kThreads = 3;
    constexpr int kErrors = 200;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kErrors; ++i)
                object_error(poster, "thread %d error %d", t, i);
            running.fetch_sub(1);
        });
    }
    std::vector<std::string> churnHeard;
    while (running.load() > 0) {
        // Joins and leaves the list around each pump, so the list keeps changing while the workers
        // post. The steady listener must miss nothing through it.
        t_object *churn = newListener(Action::None, &churnHeard);
        pumpToIdle();
        object_free(churn);
    }
    for (std::thread &t : threads)
        t.join();
    // Delivers what the workers posted after the loop's last pump. Only then can all 3 * 200 = 600
    // errors have arrived.
    pumpToIdle();
    ASSERT_EQ(steady.size(), static_cast<size_t>(kThreads * kErrors));
    // Lines of different threads may mix freely, but those of one thread must count 0, 1, 2 and so
    // on up to 199.
    std::vector<int> next(kThreads, 0);
    for (const std::string &line : steady) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "error worker: thread %d error %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "one thread's errors arrive in order";
    }
    object_free(listener);
}

} // namespace

/*
 * Checks the named hubs behind through_new: who hears a send, in what order, on which scheduler,
 * and when hubs and peers are freed. The recorders here append what they hear to g_hubHeard, or
 * only count it, and the tests compare that list with the one they expect. A receiver is an outlet
 * added to the hub with a recorder connected behind it, so a message goes from hub to outlet to
 * recorder to hear, which may then run g_hubReaction to act in the middle of the delivery. The
 * fixture resets the shared list and the reaction before each test and frees the receivers and
 * schedulers after it. Tests take their outlets off a hub that is still alive and give back its
 * reference themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "countednew.h"
#include "messaging/hubs.h"
#include "messaging/outlets.h"
#include "testatoms.h"
#include "time/timetest.h"

namespace {

using zov::asMethod;
using zovtest::consoleLines;
using zovtest::Line;

/* A receiver as the named-receive objects are: an object whose own outlet is connected to
   the hub, and a recorder behind that outlet. */
struct HubRecorder {
    // First member, so a pointer to the recorder is also a pointer to its object: object_alloc's
    // result is cast to HubRecorder, and outlets are given &rec->ob.
    t_object ob;
    // Nothing here reads or writes it; the recorder classes pass its offset to
    // class_obexoffset_set.
    t_hashtab *obex;
    // Tells the receivers apart in the expected lists. Id 0 is used for a node that passes a
    // message on to the hub, and completion records itself under 0 too.
    int id;
};

// One message as a recorder heard it. The value is the number of an int or float, the atom count
// of a list or any other message, and 0 for a bang; the defaulted comparison lets whole vectors be
// compared in order.
struct Heard {
    int id;
    std::string what;
    double value;
    bool operator==(const Heard &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Heard;
// a failed comparison then prints the entries readably.
void PrintTo(const Heard &h, std::ostream *out) { *out << "{" << h.id << ", " << h.what << ", " << h.value << "}"; }

// Guards g_hubHeard, since some tests deliver on threads other than the one that reads the list.
std::mutex g_heardLock;
std::vector<Heard> g_hubHeard;
// What a recorder does after noting a message, or null for nothing. It is a plain function
// pointer, so the reactions are functions or lambdas without captures and take their state from
// the globals below.
void (*g_hubReaction)(HubRecorder *x) = nullptr;

// Every recording method ends here. The message is noted before the reaction runs, so a reaction
// finds its own message at the back of g_hubHeard, and whatever it sends is listed after it.
void hear(HubRecorder *x, const char *what, double v)
{
    {
        // The lock ends with this block, before the reaction. A reaction may send through a hub
        // and come back into hear on the same thread, and a std::mutex must not be locked twice by
        // one thread.
        std::lock_guard<std::mutex> guard(g_heardLock);
        g_hubHeard.push_back({x->id, what, v});
    }
    if (g_hubReaction)
        g_hubReaction(x);
}
void recBang(HubRecorder *x) { hear(x, "bang", 0); }
void recInt(HubRecorder *x, t_atom_long v) { hear(x, "int", static_cast<double>(v)); }
void recFloat(HubRecorder *x, double v) { hear(x, "float", v); }
// Takes the message's own name as what was heard, so "set" with two atoms is noted as {id, "set",
// 2}.
void recAnything(HubRecorder *x, t_symbol *s, long argc, t_atom *) { hear(x, s->s_name, static_cast<double>(argc)); }
void recList(HubRecorder *x, t_symbol *, long argc, t_atom *) { hear(x, "list", static_cast<double>(argc)); }

t_class *recorderClass()
{
    // A local static, so the class is made and registered once, on first use, and shared by the
    // tests that follow.
    static t_class *const c = [] {
        t_class *k = class_new("hubs_test_recorder", nullptr, nullptr, sizeof(HubRecorder), nullptr, 0);
        class_obexoffset_set(k, offsetof(HubRecorder, obex));
        class_addmethod(k, asMethod(recBang), "bang", 0);
        class_addmethod(k, asMethod(recInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(recFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(recList), "list", ATOM_VARLIST, 0);
        // Takes the messages that have no method of their own in this class, such as "set".
        class_addmethod(k, asMethod(recAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* One receiving end: the recorder, and the outlet that is connected to the hub. */
struct HubReceiver {
    HubRecorder *recorder;
    t_outlet *out;
};

// Owns what the tests build. The vectors hold raw pointers that TearDown frees, so a test that
// frees a receiver's outlet or recorder itself must put a live one in its place.
class Hubs : public zovtest::TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        through_initclass();
        // These are globals and outlive a test: without the reset one test would see the messages,
        // or run the reaction, of the test before.
        g_hubHeard.clear();
        g_hubReaction = nullptr;
    }

    void TearDown() override
    {
        // The outlet goes before the recorder it is connected to, so no outlet is left pointing at
        // a freed object.
        for (HubReceiver &r : receivers_) {
            object_free(r.out);
            freeobject(&r.recorder->ob);
        }
        // The schedulers go after the receivers that were placed in them, and before the base
        // class's own tear-down.
        for (t_scheduler *s : schedulers_)
            object_free(s);
        TimeTest::TearDown();
    }

    // Makes a recorder of cls, or of recorderClass when cls is null, and connects a new outlet to
    // it. A class given here must have the layout of HubRecorder, because id is written through
    // that type. The reference points into receivers_, so a later call may invalidate it: callers
    // use it at once, copy it, or reserve room first.
    HubReceiver &receiver(int id, t_class *cls = nullptr)
    {
        auto *rec = static_cast<HubRecorder *>(object_alloc(cls ? cls : recorderClass()));
        rec->id = id;
        t_outlet *out = c_outlet_new(nullptr, nullptr);
        outlet_add(out, &rec->ob);
        receivers_.push_back({rec, out});
        return receivers_.back();
    }

    t_scheduler *newScheduler()
    {
        // The vector holds pointers, so a scheduler handed out stays valid however many are made
        // later.
        schedulers_.push_back(scheduler_new());
        return schedulers_.back();
    }

    static std::vector<Heard> heard()
    {
        // The caller gets a copy made under the lock and can compare it without holding the lock.
        std::lock_guard<std::mutex> guard(g_heardLock);
        return g_hubHeard;
    }

    std::vector<HubReceiver> receivers_;
    std::vector<t_scheduler *> schedulers_;
};

// through_add and through_rm are given the receiver as a t_object pointer, and the receivers here
// are outlets.
t_object *asObject(t_outlet *o) { return reinterpret_cast<t_object *>(o); }

TEST_F(Hubs, AMainThreadSendReachesEveryScheduler_MainReceiversFirstThenPeersInTheOrderMade)
{
    t_through *hub = through_new(gensym("hubs_order"));
    ASSERT_NE(hub, nullptr);
    t_scheduler *a = newScheduler();
    t_scheduler *b = newScheduler();
    // Adding 3 makes the peer of b, and adding 4 later makes the peer of a; 5 joins the existing
    // peer of b. The main receiver 1 is served first although it was added second, then b's peer
    // with 5 before 3, then a's with 4.
    through_add(hub, b, asObject(receiver(3).out));
    through_add(hub, nullptr, asObject(receiver(1).out));
    through_add(hub, a, asObject(receiver(4).out));
    through_add(hub, b, asObject(receiver(5).out));

    // The send names scheduler a but runs on the main thread, so b's receivers hear it within the
    // call as well; no scheduler is run here.
    through_scheduler_int(hub, a, nullptr, 0, 7);
    /* within one outlet, connections made by code fire newest first */
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, "int", 7}, {5, "int", 7}, {3, "int", 7}, {4, "int", 7}}))
        << "the peer of b was made first";

    // Indexed by receiver id: each outlet has to be removed under the scheduler it was added with.
    // Ids 0 and 2 are not used, so their entries are only padding.
    t_scheduler *schedulerOf[] = {nullptr, nullptr, nullptr, b, a, b};
    for (HubReceiver &r : receivers_)
        through_rm(hub, schedulerOf[r.recorder->id], asObject(r.out));
    EXPECT_EQ(through_findpeer(hub, a), nullptr);
    EXPECT_EQ(through_findpeer(hub, b), nullptr);
    // This was the only reference, so the hub goes and its name is unbound.
    through_detach(hub);
    EXPECT_EQ(gensym("hubs_order")->s_thing, nullptr);
}

TEST_F(Hubs, EachMessageKindArrivesAsItsOwnMessage)
{
    t_through *hub = through_new(gensym("hubs_kinds"));
    through_add(hub, nullptr, asObject(receiver(1).out));
    // The list sends all three atoms and "set" only the first two, which is why the recorder notes
    // 3 and 2.
    t_atom three[3] = {zovtest::longAtom(1), zovtest::floatAtom(2.5), zovtest::symbolAtom("x")};
    through_scheduler_bang(hub, nullptr, nullptr, 0);
    through_scheduler_float(hub, nullptr, nullptr, 0, 1.5);
    through_scheduler_list(hub, nullptr, nullptr, 0, gensym("list"), 3, three);
    through_scheduler_anything(hub, nullptr, nullptr, 0, gensym("set"), 2, three);
    // The int goes to the hub as an ordinary message instead of through a send function, its
    // number passed as a pointer-sized argument.
    object_method(hub, gensym("int"), reinterpret_cast<void *>(9));
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, "bang", 0}, {1, "float", 1.5}, {1, "list", 3}, {1, "set", 2},
                                           {1, "int", 9}}));
    through_rm(hub, nullptr, asObject(receivers_[0].out));
    through_detach(hub);
}

// Counts the completions, which may run on the sending thread or on the one that runs the target
// scheduler. Tests set it back to 0 before counting.
std::atomic<int> g_completions{0};
std::vector<int> g_completionOrder;
// The argument carries a number rather than an address: sendFromThread passes the value it sent.
// Adding "done" to the same list as the receivers' messages lets a test see whether the completion
// ran before or after them.
void completion(void *arg)
{
    g_completions.fetch_add(1);
    g_completionOrder.push_back(static_cast<int>(reinterpret_cast<t_ptr_int>(arg)));
    std::lock_guard<std::mutex> guard(g_heardLock);
    g_hubHeard.push_back({0, "done", 0});
}

/* A send from a thread running scheduler `from`. */
void sendFromThread(t_through *hub, t_scheduler *from, long flags, t_atom_long value)
{
    // The thread is joined before the function returns, so the send call has returned by the time
    // the test looks at the results. Everything is captured by copy.
    std::thread([=] {
        // The thread takes on the sender's scheduler for the length of the send and puts the
        // earlier one back before it ends.
        t_scheduler *previous = scheduler_set(from);
        // The atom lives on this thread's stack and is gone once the thread is joined, so a
        // delivery made later, when the target scheduler runs, depends on the hub having copied
        // it.
        t_atom a = zovtest::longAtom(value);
        through_scheduler_sendit_extended(hub, from, nullptr, flags, gensym("int"), 1, &a, completion,
                                          reinterpret_cast<void *>(value));
        scheduler_set(previous);
    }).join();
}

TEST_F(Hubs, AcrossUnchainedSchedulersTheCopyArrivesAtTheSendersLogicalTimeThenTheCompletionRuns)
{
    g_completions = 0;
    g_completionOrder.clear();
    t_through *hub = through_new(gensym("hubs_cross"));
    t_scheduler *sender = newScheduler();
    t_scheduler *target = newScheduler();
    // The clocks differ on purpose: the sender stands at 50 and the target at 10. The copy is due
    // at 50, so running the target to 49 delivers nothing and running it to 50 delivers the 11 and
    // then the completion.
    scheduler_settime(sender, 50.0);
    scheduler_settime(target, 10.0);
    through_add(hub, target, asObject(receiver(2).out));

    sendFromThread(hub, sender, 0, 11);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(g_completions, 0);
    scheduler_run(target, 49.0);
    EXPECT_TRUE(heard().empty()) << "due at the sender's logical time";
    scheduler_run(target, 50.0);
    EXPECT_EQ(heard(), (std::vector<Heard>{{2, "int", 11}, {0, "done", 0}}));
    // The completion was given the value of its own send, and ran once.
    EXPECT_EQ(g_completionOrder, std::vector<int>{11});

    through_rm(hub, target, asObject(receivers_[0].out));
    through_detach(hub);
}

TEST_F(Hubs, WithFlagBitZeroAnotherSchedulersReceiverGetsNothingAndTheCompletionRunsAtOnce)
{
    g_completions = 0;
    t_through *hub = through_new(gensym("hubs_flag"));
    t_scheduler *sender = newScheduler();
    t_scheduler *target = newScheduler();
    through_add(hub, target, asObject(receiver(2).out));
    through_add(hub, sender, asObject(receiver(3).out));
    // Receiver 3 shares the sender's scheduler and hears 5 within the send; receiver 2 belongs to
    // another and is passed over. The completion has run before the target scheduler is ever run.
    sendFromThread(hub, sender, THROUGH_FLAG_SAME_SCHEDULER_ONLY, 5);
    EXPECT_EQ(g_completions, 1);
    // Running the target far ahead shows that nothing was left queued for receiver 2.
    scheduler_run(target, 1000.0);
    EXPECT_EQ(heard(), (std::vector<Heard>{{3, "int", 5}, {0, "done", 0}}));
    through_rm(hub, target, asObject(receivers_[0].out));
    through_rm(hub, sender, asObject(receivers_[1].out));
    through_detach(hub);
}

TEST_F(Hubs, SchedulersBothChainedToTheGlobalOneDeliverAtOnce)
{
    t_through *hub = through_new(gensym("hubs_chained"));
    t_scheduler *sender = newScheduler();
    t_scheduler *target = newScheduler();
    // With both schedulers chained, the message and the completion are heard within the send, so
    // no scheduler_run is needed before the check below.
    scheduler_chaintoglobal(sender, 1);
    scheduler_chaintoglobal(target, 1);
    through_add(hub, target, asObject(receiver(2).out));
    sendFromThread(hub, sender, 0, 4);
    EXPECT_EQ(heard(), (std::vector<Heard>{{2, "int", 4}, {0, "done", 0}}));
    through_rm(hub, target, asObject(receivers_[0].out));
    // Undone before TearDown frees the schedulers.
    scheduler_chaintoglobal(sender, 0);
    scheduler_chaintoglobal(target, 0);
    through_detach(hub);
}

TEST_F(Hubs, NamesTakenByOtherThingsAreRefused)
{
    t_symbol *taken = gensym("hubs_taken");
    t_object *other = zovtest::newOwner();
    // The name is bound to a live object that is not a hub. through_new must leave it alone,
    // answer null and report the name as taken.
    taken->s_thing = other;
    EXPECT_EQ(through_new(taken), nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{1, "hubs_taken: already exists"}}));
    freeobject(other);

    // A binding may also point at plain memory that is no object at all, here a zeroed static
    // block; through_new has to refuse that too.
    static long notAnObject[4];
    t_symbol *value = gensym("hubs_value");
    value->s_thing = notAnObject;
    EXPECT_EQ(through_new(value), nullptr);
    // Symbols outlive the test, so both bindings are cleared by hand.
    value->s_thing = nullptr;
    taken->s_thing = nullptr;
    EXPECT_EQ(through_new(nullptr), nullptr);
}

TEST_F(Hubs, ThroughNewAnswersTheSameHubUntilTheLastReferenceIsGivenBack)
{
    t_symbol *name = gensym("hubs_shared");
    t_through *first = through_new(name);
    // The second call adds a reference to the hub already bound to the name. It takes two detaches
    // to free it: after the first the name is still bound, after the second it is not.
    t_through *second = through_new(name);
    EXPECT_EQ(first, second);
    EXPECT_EQ(name->s_thing, first);
    through_detach(first);
    EXPECT_EQ(name->s_thing, first);
    through_detach(second);
    EXPECT_EQ(name->s_thing, nullptr);
}

TEST_F(Hubs, TwoReceiversOfOneSchedulerShareAPeerThatTheLastRemovalFrees)
{
    t_through *hub = through_new(gensym("hubs_peer"));
    t_scheduler *s = newScheduler();
    // Copies, not references: making the second receiver may move the vector that holds the first.
    HubReceiver one = receiver(1);
    HubReceiver two = receiver(2);
    through_add(hub, s, asObject(one.out));
    t_through *peer = through_findpeer(hub, s);
    ASSERT_NE(peer, nullptr);
    through_add(hub, s, asObject(two.out));
    EXPECT_EQ(through_findpeer(hub, s), peer);
    // The peer itself counts as an object of the scheduler it serves.
    EXPECT_EQ(scheduler_fromobject(&peer->t_ob), s);
    through_rm(hub, s, asObject(one.out));
    EXPECT_EQ(through_findpeer(hub, s), peer);
    through_rm(hub, s, asObject(two.out));
    EXPECT_EQ(through_findpeer(hub, s), nullptr);
    through_rm(hub, s, asObject(two.out)); /* no peer: nothing */
    through_detach(hub);
}

TEST_F(Hubs, BadCallsAreReportedOrIgnored)
{
    through_add(nullptr, nullptr, nullptr);
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{3, "through_add: peer is NULL!"}}));
    through_rm(nullptr, nullptr, nullptr);
    EXPECT_EQ(through_findpeer(nullptr, nullptr), nullptr);

    t_through *hub = through_new(gensym("hubs_bad"));
    through_scheduler_int(hub, nullptr, nullptr, 0, 1); /* no receivers: nothing */
    g_completions = 0;
    // Three refused sends: a negative count, a count of 2 without atoms, and a message without a
    // name. The completion runs for each, so that a caller waiting for it to release its data is
    // not left hanging.
    through_scheduler_sendit_extended(hub, nullptr, nullptr, 0, gensym("list"), -1, nullptr, completion, nullptr);
    through_scheduler_sendit_extended(hub, nullptr, nullptr, 0, gensym("list"), 2, nullptr, completion, nullptr);
    through_scheduler_sendit_extended(hub, nullptr, nullptr, 0, nullptr, 0, nullptr, completion, nullptr);
    EXPECT_EQ(g_completions, 3) << "refused sends still complete";
    through_detach(hub);
}

TEST_F(Hubs, NewDataReplacesTheValueWithAZeroedBlockAndRefusesBadCounts)
{
    t_through *hub = through_new(gensym("hubs_data"));
    t_atom *block = through_newdata(hub, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(hub->t_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(block[i].a_w.w_long, 0);
    // Marks the current block, and the bad counts that follow must leave both the block and the
    // count of 3 in place.
    atom_setlong(block, 42);
    // The largest count taken is 32767, so 32768 is the first one too many. The low 32 bits of 1
    // << 40 are all zero, so a check made after narrowing the count would take it for 0.
    for (long bad : {-1L, 32768L, 1L << 40}) {
        EXPECT_EQ(through_newdata(hub, bad), nullptr) << bad;
        EXPECT_EQ(hub->t_atoms, block) << bad;
        EXPECT_EQ(hub->t_count, 3) << bad;
    }
    EXPECT_NE(through_newdata(hub, 32767), nullptr);
    EXPECT_EQ(through_newdata(nullptr, 1), nullptr);
    through_detach(hub);
}

/* "handlesend" reaches the sender with the hub's name and the message. */
struct SenderSeen {
    // The name of the hub that was sent through, not of the message.
    t_symbol *name;
    // The message that was sent.
    t_symbol *s;
    long argc;
};
SenderSeen g_senderSeen;
// Keeps the number of atoms but not the pointer to them.
void onHandlesend(t_object *, t_symbol *name, t_symbol *s, long argc, t_atom *)
{
    g_senderSeen = {name, s, argc};
}

TEST_F(Hubs, TheSenderIsToldOfItsSend)
{
    t_class *c = class_new("hubs_test_sender", nullptr, nullptr, sizeof(HubRecorder), nullptr, 0);
    class_addmethod(c, asMethod(onHandlesend), "handlesend", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    auto *sender = static_cast<t_object *>(object_alloc(c));
    t_through *hub = through_new(gensym("hubs_sender"));
    t_atom two[2] = {zovtest::longAtom(1), zovtest::longAtom(2)};
    // The hub has no receivers, and the sender is told of its send all the same.
    through_scheduler_list(hub, nullptr, sender, 0, gensym("list"), 2, two);
    EXPECT_EQ(g_senderSeen.name, gensym("hubs_sender"));
    EXPECT_EQ(g_senderSeen.s, gensym("list"));
    EXPECT_EQ(g_senderSeen.argc, 2);
    through_detach(hub);
    freeobject(sender);
}

/* Receivers that leave while being served: the walk and the hub survive. */
t_through *g_leavingHub = nullptr;
// The receiver still to leave, or null once it has left.
HubReceiver *g_leaving = nullptr;
void leaveAndRelease(HubRecorder *)
{
    // Makes the leaving happen once: a second pass would give back a reference the test no longer
    // holds.
    if (!g_leaving)
        return;
    // The outlet leaves first, because after the detach the test holds no reference that lets it
    // use the hub.
    through_rm(g_leavingHub, nullptr, asObject(g_leaving->out));
    through_detach(g_leavingHub);
    g_leaving = nullptr;
}

TEST_F(Hubs, AReceiverMayDisconnectAndGiveBackTheLastReferenceInsideADelivery)
{
    g_leavingHub = through_new(gensym("hubs_leaving"));
    HubReceiver &r = receiver(1);
    g_leaving = &r;
    through_add(g_leavingHub, nullptr, asObject(r.out));
    // The reaction runs inside the bang below, so the hub loses its only receiver and its last
    // reference while it is still delivering.
    g_hubReaction = leaveAndRelease;
    through_scheduler_bang(g_leavingHub, nullptr, nullptr, 0);
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, "bang", 0}}));
    EXPECT_EQ(gensym("hubs_leaving")->s_thing, nullptr) << "freed once the send returned";
}

/* The same, with the hub's send nested in another send (a sender reached through a cord), as
   a send object in a patch is: the hub's walk then sends through each receive's outlet itself.
   The first receiver acts during its delivery; the others are served or skipped as the action
   leaves them, and the hub goes once the send returns when the last reference went. */
t_through *g_nestedHub = nullptr;
// What receiver 1 does on hearing a message, set anew for each case.
void (*g_firstAction)() = nullptr;
// Node 0 stands behind the outer outlet and passes 7 into the hub, which nests the hub's send in
// outlet_int. Receiver 1 runs the case's action; 2 and 3 only record.
void nestedReaction(HubRecorder *x)
{
    if (x->id == 0)
        through_scheduler_int(g_nestedHub, nullptr, nullptr, 0, 7);
    else if (x->id == 1 && g_firstAction)
        g_firstAction();
}

TEST_F(Hubs, ANestedSendSurvivesReceiversLeavingOrFreedInsideADelivery)
{
    // Static, because the actions are lambdas without captures turned into function pointers, and
    // such lambdas can only reach variables of static storage.
    static HubReceiver *s_first = nullptr;
    static HubReceiver *s_second = nullptr;
    struct Case {
        const char *name;
        void (*action)();
        std::vector<Heard> heard;
        bool bound; /* the name still bound to the hub after the send */
    } cases[] = {
        {"nothing", [] {}, {{0, "int", 1}, {1, "int", 7}, {2, "int", 7}, {3, "int", 7}}, true},
        {"the first leaves and gives back the last reference",
         [] {
             // The connection and the last reference both go during receiver 1's delivery, yet 2
             // and 3 must still be served by the walk under way; only then may the name be
             // unbound.
             through_rm(g_nestedHub, nullptr, asObject(s_first->out));
             through_detach(g_nestedHub);
         },
         {{0, "int", 1}, {1, "int", 7}, {2, "int", 7}, {3, "int", 7}},
         false},
        /* As a receive is freed: its outlet leaves the hub, then goes. */
        {"the second receive is freed",
         [] {
             through_rm(g_nestedHub, nullptr, asObject(s_second->out));
             object_free(s_second->out);
             // Writes a fresh outlet into the entry in receivers_, so the removal loop below and
             // TearDown find a live outlet. It is connected to nothing.
             s_second->out = c_outlet_new(nullptr, nullptr);
         },
         {{0, "int", 1}, {1, "int", 7}, {3, "int", 7}},
         true},
    };
    for (const Case &c : cases) {
        g_hubHeard.clear();
        t_symbol *name = gensym((std::string("hubs_nested_") + c.name).c_str());
        g_nestedHub = through_new(name);
        ASSERT_NE(g_nestedHub, nullptr);
        // Each case adds four receivers that stay until TearDown, so the room needed grows from
        // case to case.
        receivers_.reserve(receivers_.size() + 4); /* the references below stay valid */
        HubReceiver &sender = receiver(0);
        /* Connections fire newest first: 1, 2, 3. */
        HubReceiver *rs[3] = {&receiver(3), &receiver(2), &receiver(1)};
        for (HubReceiver *r : rs)
            through_add(g_nestedHub, nullptr, asObject(r->out));
        // rs is filled in the order 3, 2, 1, so its last entry is the receiver served first.
        s_first = rs[2];
        s_second = rs[1];
        g_firstAction = c.action;
        g_hubReaction = nestedReaction;
        t_outlet *outer = c_outlet_new(nullptr, gensym("int"));
        outlet_add(outer, &sender.recorder->ob);
        // Node 0 hears 1 and then sends 7 through the hub, so its entry comes first in each
        // expected list. The reaction runs to its end within this call.
        EXPECT_EQ(outlet_int(outer, 1), 1) << c.name;
        g_hubReaction = nullptr;
        object_free(outer);
        EXPECT_EQ(heard(), c.heard) << c.name;
        EXPECT_EQ(name->s_thing == g_nestedHub, c.bound) << c.name;
        // A hub that went with its last reference must not be touched again, so only a surviving
        // one is cleaned up. Comparing its address with the name's binding above does not read the
        // hub.
        if (c.bound) {
            for (HubReceiver *r : rs)
                through_rm(g_nestedHub, nullptr, asObject(r->out));
            through_detach(g_nestedHub);
        }
        EXPECT_EQ(name->s_thing, nullptr) << c.name;
    }
}

/* Receivers of two classes taking turns behind a hub, the send nested in another as a send
   object's is: the walk that keeps the method found for the next receiver of the same class
   must find each class's own. */
void twinInt(HubRecorder *x, t_atom_long v) { hear(x, "twin int", static_cast<double>(v)); }
// The twin methods differ from the recorder's only in the text they note, which shows which
// class's method was called.
void twinFloat(HubRecorder *x, double v) { hear(x, "twin float", v); }
void twinBang(HubRecorder *x) { hear(x, "twin bang", 0); }

// Has the same layout as the recorder class, so both can be handled as HubRecorder.
t_class *twinClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("hubs_test_twin", nullptr, nullptr, sizeof(HubRecorder), nullptr, 0);
        class_obexoffset_set(k, offsetof(HubRecorder, obex));
        class_addmethod(k, asMethod(twinInt), "int", ATOM_LONG, 0);
        class_addmethod(k, asMethod(twinFloat), "float", ATOM_FLOAT, 0);
        class_addmethod(k, asMethod(twinBang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_through *g_turnsHub = nullptr;

TEST_F(Hubs, ReceiversOfClassesTakingTurnsEachGetTheirOwnClasssMethod)
{
    g_turnsHub = through_new(gensym("hubs_turns"));
    receivers_.reserve(receivers_.size() + 5); /* the references below stay valid */
    HubReceiver &sender = receiver(0);
    /* Connections fire newest first: 1, 2, 3, 4; the even ones are twins. */
    for (int id = 4; id >= 1; --id) {
        // receiver always builds a recorder; for an even id the object and its outlet are freed
        // and replaced in place, so TearDown frees the twin through the same entry.
        HubReceiver &r = receiver(id);
        if (id % 2 == 0) {
            object_free(r.out);
            freeobject(&r.recorder->ob);
            auto *twin = static_cast<HubRecorder *>(object_alloc(twinClass()));
            twin->id = id;
            r = {twin, c_outlet_new(nullptr, nullptr)};
            outlet_add(r.out, &twin->ob);
        }
        through_add(g_turnsHub, nullptr, asObject(r.out));
    }
    // Three kinds of message one after another: a method found for int must not be used for the
    // float or bang that follows, nor one class's method for the other's receiver.
    g_hubReaction = [](HubRecorder *x) {
        if (x->id == 0) {
            through_scheduler_int(g_turnsHub, nullptr, nullptr, 0, 7);
            through_scheduler_float(g_turnsHub, nullptr, nullptr, 0, 0.5);
            through_scheduler_bang(g_turnsHub, nullptr, nullptr, 0);
        }
    };
    t_outlet *outer = c_outlet_new(nullptr, gensym("int"));
    outlet_add(outer, &sender.recorder->ob);
    outlet_int(outer, 1);
    g_hubReaction = nullptr;
    object_free(outer);
    EXPECT_EQ(heard(), (std::vector<Heard>{{0, "int", 1},
                                           {1, "int", 7}, {2, "twin int", 7}, {3, "int", 7}, {4, "twin int", 7},
                                           {1, "float", 0.5}, {2, "twin float", 0.5}, {3, "float", 0.5},
                                           {4, "twin float", 0.5},
                                           {1, "bang", 0}, {2, "twin bang", 0}, {3, "bang", 0}, {4, "twin bang", 0}}));
    // The loop also passes the sender's outlet, which was never added to the hub.
    for (HubReceiver &r : receivers_)
        through_rm(g_turnsHub, nullptr, asObject(r.out));
    through_detach(g_turnsHub);
}

/* What a hub's send found for its receivers' classes may serve its next sends of the same
   kind: whatever changed between two sends must be what the second one calls, whether the
   hub's send is the thread's outermost or nested in another (as a send object's is). Two
   receivers of a class of the case's own; node 0 passes the number on through the hub. */
t_through *g_keptHub = nullptr;

void keptInt(HubRecorder *x, t_atom_long v) { hear(x, "kept int", static_cast<double>(v)); }

// Makes a new class at each call, unlike the shared ones above, so a case can alter or free its
// class without touching another case. The caller picks a name not used before.
t_class *keptClass(const std::string &name, method onInt)
{
    t_class *k = class_new(name.c_str(), nullptr, nullptr, sizeof(HubRecorder), nullptr, 0);
    class_obexoffset_set(k, offsetof(HubRecorder, obex));
    class_addmethod(k, onInt, "int", ATOM_LONG, 0);
    class_register(gensym("nobox"), k);
    return k;
}

// What a change may work on. receivers[i] has id i + 1 and points into the fixture's vector, and
// the change gets the struct by reference so that it can put in a new class.
struct Kept {
    t_class *cls;
    HubReceiver *receivers[2];
    std::string name;
};

TEST_F(Hubs, WhatChangesBetweenSendsIsWhatTheNextSendCalls)
{
    struct Case {
        const char *name;
        void (*change)(Kept &);
        std::vector<Heard> second;
    } cases[] = {
        {"nothing", [](Kept &) {}, {{1, "int", 2}, {2, "int", 2}}},
        {"the class's method replaced",
         [](Kept &k) { class_addmethod(k.cls, asMethod(keptInt), "int", ATOM_LONG, 0); },
         {{1, "kept int", 2}, {2, "kept int", 2}}},
        /* Once one object has methods of its own, its class's objects are asked one by one:
           the other still answers with the class's. */
        {"the first receiver's own method",
         [](Kept &k) { object_addmethod(&k.receivers[0]->recorder->ob, asMethod(keptInt), "int", ATOM_LONG, 0); },
         {{1, "kept int", 2}, {2, "int", 2}}},
        /* The new class and its objects may well take the freed memory. */
        {"the class freed and another made in its place",
         [](Kept &k) {
             // Both objects are disconnected and freed before their class is. The outlets stay
             // connected to the hub throughout, so only what stands behind them changes.
             for (HubReceiver *r : k.receivers) {
                 outlet_rm(r->out, &r->recorder->ob);
                 freeobject(&r->recorder->ob);
             }
             class_free(k.cls);
             k.cls = keptClass(k.name + "_again", asMethod(keptInt));
             // The new objects take over the old ids and outlets, so the order of delivery stays
             // 1, then 2.
             for (int i = 0; i < 2; ++i) {
                 HubReceiver *r = k.receivers[i];
                 r->recorder = static_cast<HubRecorder *>(object_alloc(k.cls));
                 r->recorder->id = i + 1;
                 outlet_add(r->out, &r->recorder->ob);
             }
         },
         {{1, "kept int", 2}, {2, "kept int", 2}}},
    };
    // Gives each of the eight runs, four changes sent in two ways, its own class and hub name.
    int serial = 0;
    for (bool nested : {false, true}) {
        for (const Case &c : cases) {
            const std::string way = std::string(c.name) + (nested ? ", nested" : ", outermost");
            g_hubHeard.clear();
            Kept k{nullptr, {}, "hubs_test_kept_" + std::to_string(serial++)};
            k.cls = keptClass(k.name, asMethod(recInt));
            g_keptHub = through_new(gensym(k.name.c_str()));
            receivers_.reserve(receivers_.size() + 3); /* the references below stay valid */
            HubReceiver &sender = receiver(0);
            /* Connections fire newest first: 1, then 2. */
            for (int i = 1; i >= 0; --i) {
                HubReceiver &r = receiver(i + 1, k.cls);
                through_add(g_keptHub, nullptr, asObject(r.out));
                k.receivers[i] = &r;
            }
            t_outlet *outer = c_outlet_new(nullptr, gensym("int"));
            outlet_add(outer, &sender.recorder->ob);
            // Passes on the number node 0 has just heard: hear noted it before running this, so it
            // is the last entry.
            g_hubReaction = [](HubRecorder *x) {
                if (x->id == 0)
                    through_scheduler_int(g_keptHub, nullptr, nullptr, 0, static_cast<t_atom_long>(g_hubHeard.back().value));
            };
            // Nested, the number goes through the outer outlet to node 0, which sends it on
            // through the hub; otherwise the hub's send is called directly and node 0 hears
            // nothing.
            auto send = [&](t_atom_long v) {
                if (nested)
                    outlet_int(outer, v);
                else
                    through_scheduler_int(g_keptHub, nullptr, nullptr, 0, v);
            };
            // Drops node 0's own entries, so one expected list serves both ways, and empties the
            // record so that the second send is checked alone.
            auto heardByReceivers = [] {
                std::vector<Heard> all = heard();
                std::erase_if(all, [](const Heard &h) { return h.id == 0; });
                g_hubHeard.clear();
                return all;
            };
            // This send gives the hub the chance to keep what it found for the class; the change
            // then comes between it and the send of 2, which must not use anything out of date.
            send(1);
            EXPECT_EQ(heardByReceivers(), (std::vector<Heard>{{1, "int", 1}, {2, "int", 1}})) << way;
            c.change(k);
            send(2);
            g_hubReaction = nullptr;
            object_free(outer);
            EXPECT_EQ(heardByReceivers(), c.second) << way;
            EXPECT_TRUE(consoleLines().empty()) << way;
            for (HubReceiver *r : k.receivers)
                through_rm(g_keptHub, nullptr, asObject(r->out));
            through_detach(g_keptHub);
        }
    }
}

/* A send keeps its hub through the sends nested in it: the last reference given back inside
   a send through the same hub nested in another is kept until the outer send returns, while
   a hub the thread is not sending through goes at once. The first receiver sends 2 through
   the hub when it hears 1; the second acts when it hears 2; each records whether the name is
   still bound to the hub after acting, and the first after its nested send returned. */
t_through *g_pinnedHub = nullptr;
t_symbol *g_pinnedName = nullptr;
t_through *g_otherHub = nullptr;
// The hub that through_new answers when the name is taken again during the send, or null in the
// other cases.
t_through *g_again = nullptr;
void (*g_innerAction)() = nullptr;
std::vector<std::string> g_bound;

// Compares addresses only and never reads the hub, so it can be called after the hub has gone.
void recordBound(const char *when)
{
    g_bound.push_back(std::string(when) + (g_pinnedName->s_thing == g_pinnedHub ? " bound" : " unbound"));
}

void pinnedReaction(HubRecorder *x)
{
    // A copy, because the nested send appends to the vector and may move its entries.
    const Heard last = g_hubHeard.back();
    // Checking the value as well as the id ends the nesting: receiver 1 also hears the 2 it sent,
    // and without the check would send again without end.
    if (x->id == 1 && last.value == 1) {
        through_scheduler_int(g_pinnedHub, nullptr, nullptr, 0, 2);
        recordBound("after the nested send");
    } else if (x->id == 2 && last.value == 2) {
        g_innerAction();
        recordBound("after the action");
    }
}

TEST_F(Hubs, ALastReleaseInsideNestedSendsThroughOneHubWaitsForTheOutermost)
{
    struct Case {
        const char *name;
        void (*action)();
        std::vector<std::string> bound; /* after the action, after the nested send, after all */
    } cases[] = {
        {"the last reference given back", [] { through_detach(g_pinnedHub); },
         {"after the action bound", "after the nested send bound", "after the send unbound"}},
        {"the last reference given back, then the name taken again",
         [] {
             // The hub has no reference left but waits for the outer send. Taking the name again
             // must answer that same hub and keep it alive after the send, which the checks after
             // the send confirm.
             through_detach(g_pinnedHub);
             g_again = through_new(g_pinnedName);
         },
         {"after the action bound", "after the nested send bound", "after the send bound"}},
        {"the last reference of another hub given back",
         [] {
             through_detach(g_otherHub);
             EXPECT_EQ(gensym("hubs_pinned_other")->s_thing, nullptr) << "another hub goes at once";
             through_detach(g_pinnedHub);
         },
         {"after the action bound", "after the nested send bound", "after the send unbound"}},
        /* The send's reference given back here first must wait too: given back at once, the
           other thread's release would be the last and free the hub under the send. */
        {"the send's reference given back, then another thread's",
         [] {
             // Takes a second reference, gives back the first here and the second on another
             // thread. The join makes sure that last release falls inside the send.
             t_through *other = through_new(g_pinnedName);
             ASSERT_EQ(other, g_pinnedHub);
             through_detach(g_pinnedHub);
             std::thread([other] { through_detach(other); }).join();
         },
         {"after the action bound", "after the nested send bound", "after the send unbound"}},
    };
    for (const Case &c : cases) {
        g_hubHeard.clear();
        g_bound.clear();
        g_again = nullptr;
        g_pinnedName = gensym((std::string("hubs_pinned_") + c.name).c_str());
        g_pinnedHub = through_new(g_pinnedName);
        g_otherHub = through_new(gensym("hubs_pinned_other"));
        ASSERT_NE(g_pinnedHub, nullptr);
        receivers_.reserve(receivers_.size() + 3);
        /* Connections fire newest first: 1, 2, 3. */
        HubReceiver *rs[3] = {&receiver(3), &receiver(2), &receiver(1)};
        for (HubReceiver *r : rs)
            through_add(g_pinnedHub, nullptr, asObject(r->out));
        g_innerAction = c.action;
        g_hubReaction = pinnedReaction;
        // Receiver 1 hears 1 and at once sends 2, which 1, 2 and 3 hear; the action runs as 2
        // hears it. Then the outer send goes on, and 2 and 3 hear 1.
        through_scheduler_int(g_pinnedHub, nullptr, nullptr, 0, 1);
        g_hubReaction = nullptr;
        recordBound("after the send");
        EXPECT_EQ(g_bound, c.bound) << c.name;
        EXPECT_EQ(heard(), (std::vector<Heard>{{1, "int", 1}, {1, "int", 2}, {2, "int", 2}, {3, "int", 2},
                                               {2, "int", 1}, {3, "int", 1}}))
            << c.name << ": both sends reached every receiver";
        // Reached only when the name was taken again: the hub is alive, still has its receivers,
        // and holds the one reference in g_again.
        if (g_pinnedName->s_thing == g_pinnedHub) {
            for (HubReceiver *r : rs)
                through_rm(g_pinnedHub, nullptr, asObject(r->out));
            EXPECT_EQ(g_again, g_pinnedHub) << c.name;
            through_detach(g_again);
        }
        EXPECT_EQ(g_pinnedName->s_thing, nullptr) << c.name;
        // Only one case gives this hub back itself; in the others it is released here, so each
        // case begins with a new one.
        if (gensym("hubs_pinned_other")->s_thing)
            through_detach(g_otherHub);
    }
}

/* A send straight to a peer keeps it while its last receiver leaves inside the delivery. */
t_through *g_peerHub = nullptr;
t_scheduler *g_peerScheduler = nullptr;
HubReceiver *g_peerLeaving = nullptr;
// What through_findpeer answers inside the delivery, just after the last receiver was removed.
t_through *g_peerDuring = nullptr;

TEST_F(Hubs, APeerSentToDirectlyOutlivesItsLastReceiverLeavingInsideTheDelivery)
{
    g_peerHub = through_new(gensym("hubs_peer_direct"));
    g_peerScheduler = newScheduler();
    g_peerLeaving = &receiver(1);
    through_add(g_peerHub, g_peerScheduler, asObject(g_peerLeaving->out));
    t_through *peer = through_findpeer(g_peerHub, g_peerScheduler);
    ASSERT_NE(peer, nullptr);
    g_hubReaction = [](HubRecorder *) {
        through_rm(g_peerHub, g_peerScheduler, asObject(g_peerLeaving->out));
        g_peerDuring = through_findpeer(g_peerHub, g_peerScheduler);
    };
    // Sent to the peer itself rather than to the hub, so it is the peer that must be held until
    // the call returns.
    through_scheduler_int(peer, nullptr, nullptr, 0, 5);
    g_hubReaction = nullptr;
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, "int", 5}}));
    EXPECT_EQ(g_peerDuring, peer) << "kept while the send runs";
    EXPECT_EQ(through_findpeer(g_peerHub, g_peerScheduler), nullptr) << "freed once it returned";
    through_detach(g_peerHub);
    EXPECT_EQ(gensym("hubs_peer_direct")->s_thing, nullptr);
}

/* A send from the main thread, which every peer takes at once, through a hub with more peers
   than a name usually has: the receiver in the second peer's scheduler, hearing 1, sends 2
   through the hub, takes the only receiver of the fourth peer away, adds one in a new
   scheduler and sends 3. The nested sends reach the peers as they are at the time; the outer
   one goes on with the peers it began with, the fourth now without receivers, the new one
   not among them. */
t_through *g_changingHub = nullptr;
// A std::function because it captures the fixture to make schedulers and receivers, which the
// plain pointer in g_hubReaction cannot; the reaction calls it.
std::function<void()> g_duringSend;

TEST_F(Hubs, PeersChangedInsideASendMeetTheSendsNestedInItButNotTheOuterOne)
{
    constexpr int kPeers = 10;
    g_changingHub = through_new(gensym("hubs_changing_peers"));
    // Room for the ten receivers made first and the one made during the send, whose creation would
    // otherwise invalidate the pointers in s_placed.
    receivers_.reserve(kPeers + 1); /* the references below stay valid */
    static std::vector<std::pair<t_scheduler *, HubReceiver *>> s_placed;
    s_placed.clear();
    for (int id = 0; id < kPeers; ++id) {
        s_placed.push_back({newScheduler(), &receiver(id)});
        through_add(g_changingHub, s_placed.back().first, asObject(s_placed.back().second->out));
    }
    g_duringSend = [this] {
        through_scheduler_int(g_changingHub, nullptr, nullptr, 0, 2);
        // Index 3 is the fourth peer. It has heard the 2 but not yet the outer 1, and will now
        // hear neither the 3 nor that 1.
        through_rm(g_changingHub, s_placed[3].first, asObject(s_placed[3].second->out));
        s_placed.push_back({newScheduler(), &receiver(kPeers)});
        through_add(g_changingHub, s_placed.back().first, asObject(s_placed.back().second->out));
        through_scheduler_int(g_changingHub, nullptr, nullptr, 0, 3);
    };
    g_hubReaction = [](HubRecorder *x) {
        // Only the outer message sets this off; on the nested 2 and 3 receiver 1 just records.
        if (x->id == 1 && g_hubHeard.back().value == 1)
            g_duringSend();
    };
    through_scheduler_int(g_changingHub, nullptr, nullptr, 0, 1);
    g_hubReaction = nullptr;

    // The outer 1 reaches peers 0 and 1, then the nested 2 reaches all ten, then 3 reaches ids 0
    // to 10 without 3, and last the outer 1 goes on with 2 to 9 without 3: 29 entries in all.
    std::vector<Heard> expected{{0, "int", 1}, {1, "int", 1}};
    for (int id = 0; id < kPeers; ++id)
        expected.push_back({id, "int", 2});
    for (int id = 0; id <= kPeers; ++id)
        if (id != 3)
            expected.push_back({id, "int", 3});
    for (int id = 2; id < kPeers; ++id)
        if (id != 3)
            expected.push_back({id, "int", 1});
    EXPECT_EQ(heard(), expected);
    EXPECT_EQ(through_findpeer(g_changingHub, s_placed[3].first), nullptr) << "freed once the send returned";
    for (auto &[scheduler, r] : s_placed)
        if (r != s_placed[3].second)
            through_rm(g_changingHub, scheduler, asObject(r->out));
    through_detach(g_changingHub);
    EXPECT_EQ(gensym("hubs_changing_peers")->s_thing, nullptr);
    // The function holds a pointer to this fixture, which is gone after the test.
    g_duringSend = nullptr;
}

/* Receivers that only count what they hear. */
long g_counted = 0;
// Does not go through hear, whose growing vector would itself allocate and spoil the count.
void countInt(HubRecorder *, t_atom_long) { ++g_counted; }

t_class *hubCounterClass()
{
    static t_class *const c = keptClass("hubs_test_counter", asMethod(countInt));
    return c;
}

/* Sends that every peer takes at once allocate nothing once the thread has sent, however
   many peers the name has. */
TEST_F(Hubs, ASteadySendToManyPeersAllocatesNothing)
{
    constexpr int kPeers = 40;
    constexpr int kSends = 100;
    t_through *hub = through_new(gensym("hubs_steady"));
    std::vector<std::pair<t_scheduler *, t_outlet *>> placed;
    for (int id = 0; id < kPeers; ++id) {
        placed.push_back({newScheduler(), receiver(id, hubCounterClass()).out});
        through_add(hub, placed.back().first, asObject(placed.back().second));
    }
    g_counted = 0;
    // One send before counting, since the thread's first may allocate what later ones use again.
    through_scheduler_int(hub, nullptr, nullptr, 0, 1);
    long news = 0;
    {
        // Counts only within this block. The number is copied out before it ends, so allocations
        // made by the checks below are not included.
        zovtest::CountedNews counted;
        for (int i = 0; i < kSends; ++i)
            through_scheduler_int(hub, nullptr, nullptr, 0, 2);
        news = counted.count();
    }
    EXPECT_EQ(news, 0);
    // The first send counts too: 101 sends to 40 peers make 4040.
    EXPECT_EQ(g_counted, (kSends + 1) * kPeers);
    for (auto &[scheduler, out] : placed)
        through_rm(hub, scheduler, asObject(out));
    through_detach(hub);
}

TEST_F(Hubs, SendsFromThreeThreadsWhileReceiversComeAndGo)
{
    t_through *hub = through_new(gensym("hubs_stress"));
    t_scheduler *target = newScheduler();
    t_scheduler *senders[3] = {newScheduler(), newScheduler(), newScheduler()};
    HubReceiver &steady = receiver(1);
    through_add(hub, target, asObject(steady.out));
    std::atomic<int> sent{0};
    std::vector<std::thread> threads;
    // Each thread takes its scheduler by value, because the loop variable changes, and sends 300
    // numbers, 900 in all.
    for (t_scheduler *s : senders) {
        threads.emplace_back([&, s] {
            scheduler_set(s);
            for (int i = 0; i < 300; ++i) {
                through_scheduler_int(hub, s, nullptr, 0, i);
                sent.fetch_add(1);
            }
        });
    }
    /* The target's thread: receivers of its scheduler come and go between its runs, and the
       last one leaving frees the peer while copies may still arrive. */
    std::thread targetThread([&] {
        scheduler_set(target);
        double t = 0;
        // Goes on until all 900 sends have returned, and for at least 50 rounds even if they
        // finish early.
        for (int round = 0; sent.load() < 900 || round < 50; ++round) {
            {
                // Built by hand instead of with receiver, because these receivers are freed in the
                // same round and must not be freed again by TearDown.
                auto *rec = static_cast<HubRecorder *>(object_alloc(recorderClass()));
                rec->id = 2;
                t_outlet *out = c_outlet_new(nullptr, nullptr);
                outlet_add(out, &rec->ob);
                through_add(hub, target, asObject(out));
                // The clock moves on by 1 each round, delivering whatever copies are due while the
                // passing receiver is connected.
                scheduler_run(target, t += 1.0);
                // The outlet leaves the hub before it is freed, and the recorder is freed after
                // the outlet that points to it.
                through_rm(hub, target, asObject(out));
                object_free(out);
                freeobject(&rec->ob);
            }
        }
        scheduler_run(target, t + 1e9);
    });
    for (std::thread &th : threads)
        th.join();
    targetThread.join();
    // By now all threads have ended; a last run to a still later time delivers any copy left over.
    scheduler_run(target, 2e9);
    long steadyHeard = 0;
    // Counts receiver 1 alone. How many messages the passing receivers with id 2 hear depends on
    // timing, so nothing is expected of them.
    for (const Heard &h : heard())
        steadyHeard += h.id == 1;
    EXPECT_EQ(steadyHeard, 900) << "every send reached the steady receiver once";
    through_rm(hub, target, asObject(steady.out));
    EXPECT_EQ(through_findpeer(hub, target), nullptr);
    through_detach(hub);
}

} // namespace

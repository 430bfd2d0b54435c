/* What the suites of the classic objects share: the layer started as the program starts it,
   objects made from the text of an object box, probes that record what reaches them, and
   messages written as text ("5", "1.5", "1 2", "foo 1 2", "symbol a", "bang").

   A probe is an object of the "nobox" class "objects_probe" with any number of inlets; every
   message it gets is recorded in one log shared by all probes, as the text
   "<label> <selector> <atoms>" ("1 int 5", "0 list 1 2", "2 symbol bang"), with the inlet
   number after the label when the probe has more than one inlet ("p:1 int 3"). An empty
   selector shows as "\"\"". */
#ifndef ZOV_TESTS_OBJECTS_OBJECTSTEST_H
#define ZOV_TESTS_OBJECTS_OBJECTSTEST_H

#include <string>
#include <vector>

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "patcher/patcher.h"
#include "time/timetest.h"

namespace zovtest {

/* Atoms from message text: integers, floats (with a point or exponent) and symbols. */
std::vector<t_atom> atomsFromText(const std::string &text);

/* An atom as the log writes it: integers plainly, floats with %g, symbols by name. */
std::string atomLogText(const t_atom &a);

/* The log's text of one message. */
std::string messageLogText(t_symbol *s, long argc, const t_atom *argv);

/* One message for a scenario: the inlet and the message text. */
struct Step {
    long inlet;
    const char *message;
};

/* An object made from box text with a probe on every outlet, the steps sent in order, and
   what the probes must have heard. */
struct Scenario {
    const char *box;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

class ObjectsTest : public TimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* An object made from the text of an object box (class name first) as the box layer
       makes it, through the object maker; null when it could not be made. Freed at the end
       of the test. */
    t_object *make(const std::string &boxText);

    /* Frees an object made by make() before the end of the test, with the cords connect()
       made to and from it. */
    void release(t_object *x);

    /* A probe with the given number of inlets, freed at the end of the test. */
    t_object *probe(const std::string &label, long inlets = 1);

    /* Connects outlet k of x to a new probe labelled with k's number (or the given label). */
    void watch(t_object *x, long outlet, const std::string &label = "");
    /* Every outlet of x, each to its own probe labelled with its number. */
    void watchAll(t_object *x);
    /* Connects outlet k of x to inlet j of another object; the cord is removed before either
       end is freed by the fixture. */
    void connect(t_object *x, long outlet, t_object *to, long inlet);

    /* Sends message text to inlet k of x (0: the object itself). */
    static void send(t_object *x, long inlet, const std::string &message);
    /* The same, with the selector and atoms given. */
    static void sendAtoms(t_object *x, long inlet, t_symbol *s, long argc, t_atom *argv);

    /* What the probes recorded since the last call. */
    static std::vector<std::string> heard();

    /* Plays a scenario and checks what was heard, naming the box in a failure. */
    void play(const Scenario &scenario);
    void playAll(const std::vector<Scenario> &scenarios);

    /* Runs the main-thread queues and a scheduler poll until nothing is left to do. */
    void pumpToIdle();

    /* The "assist" text of inlet (m 1) or outlet (m 2) a. */
    static std::string assist(t_object *x, long m, long a);
    /* One row of a description table: the box text, inlet (1) or outlet (2), its number and
       the text expected. */
    struct AssistCase {
        const char *box;
        long m, a;
        const char *text;
    };
    /* Makes each box, checks the description and frees the object again. */
    void expectAssists(const std::vector<AssistCase> &cases);
    /* The "inletinfo" answer: whether inlet a is cold. */
    static bool cold(t_object *x, long a);

private:
    struct Cord {
        t_object *from, *to;
        t_outlet *out;
        t_object *receiver;
    };
    /* Removes the cords from or to x (every cord when x is null). */
    void disconnect(t_object *x);

    std::vector<Cord> cords_;
    std::vector<t_object *> made_;
    std::vector<t_object *> probes_;
};

/* A "nobox" object that records, in order, the notification names it gets from what it is
   attached to (object_attach_byptr_register); freed by the caller. */
t_object *noticeClient(std::vector<std::string> *messages);

/* The data, file and patcher layers above the object system, started once per process, for
   suites that make patchers or load patcher files. */
void startPatcherLayers();

/* A patcher made from the JSON text of its dictionary (the value of a file's "patcher" key),
   as a file's load makes it; null when the text does not read. The caller frees it. */
t_jpatcher *patcherFromJson(const std::string &patcherJson);

} // namespace zovtest

#endif

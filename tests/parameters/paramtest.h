/* What the parameter suites share: the layers started with the parameter layer installed, a
   test owner class whose value attribute behaves as a parameter-enabled object's does (it
   ends the parameter's hand-over context and runs "setvalueof" under its own), owners in
   patchers, and test doubles of the host's device objects that record every call. */
#ifndef ZOV_TESTS_PARAMETERS_PARAMTEST_H
#define ZOV_TESTS_PARAMETERS_PARAMTEST_H

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "parameters/paramobject.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertest.h"
#include "time/scheduler.h"

namespace zovtest {

/* The test owner: "paramtestowner" in "nobox". */
struct TestOwner {
    t_object ob;
    double value;            /* what "setvalueof" last stored */
    std::atomic<long> *sets; /* "setvalueof" calls */
    char parameter_enable;
    long echo;               /* hands every value straight back to its parameter */
    t_param_object *param;
    t_object *lastObject;    /* the object of the last value that held one; not owned */
    double bgcolor[4];       /* a colour with a named default, as palette-following classes have */
};

void startParameterLayers();

/* A new owner with a parameter (enabled, its value attribute set), in patcher when given;
   box, when given, is stored as the owner's box. */
TestOwner *newOwner(t_object *patcher, t_object *box = nullptr);
long setCount(TestOwner *o);

/* Host device doubles: "zfu_device", "uvraowner", "zovtilde_plugdevice" and an interface
   whose "plugcontext" reads 1. Each records "<message> <arguments>". */
t_object *newDevice(const char *cls);
t_object *newInterface();
std::vector<std::string> &deviceCalls(t_object *device);
/* The automation state "getparameterstate" answers, and the learning mode of "getlearningcolor". */
void setDeviceAnswers(t_object *device, long state, long learning);
/* The interface's automation output and audio buffer (devices too); what the output answers
   "write" (0: full) and the buffer's scheduled time. The output records
   "write <flag> <flag> <time> <index> <value> <reserved> <reserved>". */
void setHostOutput(t_object *interface, t_object *output, t_object *buffer);
void setWriteAnswer(t_object *output, long answer);
void setSchedTime(t_object *buffer, double time);
/* The host edition's remote objects: "uvra.remote~" in "box", made with an optional
   "lastindex" (default -1). Made in a patcher, a remote lists itself in its hub holder's
   "_remote_hash" (making the table) and leaves it when freed. "index" sets "lastindex" and is
   recorded; "relink" is counted. newRemote makes one as if loaded into patcher. */
t_object *newRemote(t_object *patcher, long lastindex);
std::vector<long> &remoteIndices(t_object *remote);
long remoteRelinks(t_object *remote);
/* Makes device the host device of patcher (its extra data "##plugdevice##"). */
void attachDevice(t_object *patcher, t_object *device);

class ParamTest : public PatcherTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;
    /* The owner's parameter after the patcher finished loading (registered with its hub). */
    TestOwner *loadedOwner(t_object *patcher, const char *longname = nullptr);
    /* An owner that belongs to the test (freed at tear-down), not loaded. */
    TestOwner *owner(t_object *patcher = nullptr, t_object *box = nullptr);
    /* A patcher that runs on the test's scheduler. */
    t_object *patcher();
    void loadbang(t_object *patcher);
    std::vector<t_object *> made_;
    std::vector<t_object *> patchers_;
    std::vector<t_object *> ownSchedulers_; // each patcher's own, put back before it is freed
    t_scheduler *scheduler = nullptr;
};

std::string num(double v);

} // namespace zovtest

#endif

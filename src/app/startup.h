/* Bringing the whole program up in one fixed order and taking it down in another, plus the
   small start-up routines of the application shell: the launch locale, safe mode, the plug-in
   option words. Main thread. */
#ifndef ZOV_APP_STARTUP_H
#define ZOV_APP_STARTUP_H

#include "kernel/types.h"
#include "zov/startup.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Always 0: no step can stop start-up; steps report their own failures. */
t_atom_long zov_startup(void);
/* Marks start-up complete and opens the files queued while it ran. */
void zov_startup_phase2(void);
void zov_shutdown(void);

/* Sets safe mode when shift, option and control (classic bits 0x1A00) are all held at launch. */
void detect_safemode(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::app {

/* Safe mode: while set, no package folders are used. */
bool safeMode();
void setSafeMode(bool on);

/* The launch environment's language variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) as they
   were before start-up changed the locale; empty when unset. */
std::string launchEnvironment(const char *name);

/* Hears the name of every start-up and shut-down call as it is made, in order. */
using StepRecorder = void (*)(const char *name);
void setStepRecorder(StepRecorder recorder);

/* What the start-up asks of layers not in the program yet. A null member keeps the default. */
struct StartupQueries {
    /* the keyboard modifiers held at launch, as classic event modifier bits */
    long (*launchModifiers)() = nullptr;
    /* the application's Resources folder holds a collective named after it */
    bool (*singleDocumentMode)() = nullptr;
    /* the preference that shows the clue window at start-up */
    bool (*showClueAtStartup)() = nullptr;
};
void setStartupQueries(const StartupQueries &queries);

/* The external-binding layer (src/apibind, above this one) installs its two steps here before
   start-up: the glue framework's binding at step 6 and its release as the last shut-down step.
   A null member does nothing (tests of this layer run without that layer). */
struct ApiBindingSteps {
    void (*bind)() = nullptr;    /* machoglue_init */
    void (*release)() = nullptr; /* machoglue_close */
};
void setApiBindingSteps(const ApiBindingSteps &steps);

/* The classic modifier bits for an X modifier mask: shift 0x200, Alt (option) 0x800, Super
   (control) 0x1000. */
long classicModifiersFromX(unsigned mask);

} // namespace zov::app
#endif

#endif

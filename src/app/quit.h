/* Quit tasks (functions run once at shut-down, newest first), the quit sequence that closes
   every window and ends the main loop, and the alerts every layer uses to tell the user
   something or ask a question. */
#ifndef ZOV_APP_QUIT_H
#define ZOV_APP_QUIT_H

#include "kernel/types.h"
#include "zov/quit.h"

#ifdef __cplusplus
extern "C" {
#endif

struct quittask {
    struct quittask *q_next;
    method q_fn; /* called with q_arg */
    void *q_arg;
};

void quittask_exec(void);

void wind_quit(void);
/* Marks the patcher shown in every window, or in one window, as saved: a close then asks
   nothing. wind_clean answers 0, also for no window. */
void wind_allclean(void);

/* Alert answers: 1 the first button, 3 the second, 2 the third (or any other answer when a
   third button text is given, else 3). advise_explain and wind_advise_explain answer 0 for a
   null message. */
long cocoa_utils_advise(void *syswind, const char *message, const char *explanation, const char *first,
                        const char *second, const char *third, long firstEnabled, long secondEnabled,
                        long thirdEnabled);
void wind_nosave(void);
void memouch(void);
void warn_defer(const char *text);
void warn_exec(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::app {

/* One alert as shown: texts (empty when not given) and which buttons are enabled. */
struct AlertRequest {
    bool forWindow = false;
    std::string message, explanation;
    std::vector<std::string> buttons; /* first, then second and third when given */
    bool enabled[3] = {true, true, true};
    /* The buttons Return and Escape press (indexes into buttons); -1 none. */
    int returnButton = -1, escapeButton = -1;
};

/* Shows an alert and answers the index of the pressed button, or -1 when it was dismissed.
   Headless runs write it to the system log and answer -1; the windowed program shows a
   modal toolkit alert. Tests install their own. */
using AlertShower = int (*)(const AlertRequest &request);
void setAlertShower(AlertShower shower);
int headlessAlert(const AlertRequest &request);

/* The windows that the quit sequence closes ("closeall"): until windows exist, every top-level
   patcher is freed (its freebang and free functions run) and the close is never refused. The
   patcher layer installs the list. */
using TopLevelPatchers = std::vector<t_object *> (*)();
void setTopLevelPatchers(TopLevelPatchers list);

/* Whether a quit sequence has completed (never cleared), and whether one runs now. */
bool quitDecided();
bool quitInProgress();

/* The alert on window w after a save could not be written: "Save As..." (on Return) answers
   1, "Cancel" (on Escape) 3. */
short saveFailedAlert(t_object *w, const char *message, const char *explanation);

/* Installs ouchstring's presenter: an alert on the main thread, the deferred warning elsewhere. */
void installAlerts();

} // namespace zov::app
#endif

#endif

/*
 * Answers calls to withdrawn functions without doing their work. Apart from the silent ones at the
 * end, the functions post a fixed text through bug or error and then return a constant, and
 * reportBug joins the two steps for those that use bug. The variadic signatures take whatever
 * arguments a caller passes and read none of them. No state is kept, so the calls need no order.
 */
#include "time/obsolete.h"

#include "kernel/console.h"

namespace {

constexpr t_atom_long failure = -1;

const char *const cursorLines[] = {
    "arrowcursor: not supported", "waitcursor: not supported",    "editcursor: not supported",
    "handcursor: not supported",  "crosscursor: not supported",   "pencilcursor: not supported",
    "blankcursor: not supported", "fourgrowcursor: not supported", "twogrowcursor: not supported",
    "diaggrowcursor: not supported",
};

// Returns the given result unchanged, so a function can report and answer in one statement. The
// text goes through "%s", so a percent sign in it would print as it stands.
t_atom_long reportBug(const char *text, t_atom_long result)
{
    bug("%s", text);
    return result;
}

} // namespace

extern "C" {

// Numbers count from 1 and the table from 0: 1 reports the arrowcursor line, 10 the diaggrowcursor
// line at index 9. For 0, 11 or a negative number nothing is posted and the table is not read.
void wind_setcursor(long number)
{
    if (number >= 1 && number <= 10)
        bug("%s", cursorLines[number - 1]);
}

void plug_setloopfun(void *, ...) { reportBug("plug_setloopfun: no longer supported in zov 5.", 0); }
void CopyFromGWorld(void *, ...) { reportBug("CopyFromGWorld: not supported on 64 bit build of zov", 0); }
void GWorldFromPict(void *, ...) { reportBug("GWorldFromPict: no longer supported", 0); }
void drawstr(void *, ...) { reportBug("drawstr: no longer supported", 0); }

// Answers null, so a caller has no object to pass on to ed_settext or ed_vis.
void *ed_new(void *, ...)
{
    error("%s", "ed_new: no longer supported");
    return nullptr;
}

void ed_settext(void *, ...) { error("%s", "ed_settext: no longer supported"); }
void ed_vis(void *, ...) { error("%s", "ed_vis: no longer supported"); }

t_atom_long qtimage_open(void *, ...) { return reportBug("qtimage_open: unsupported in this version", failure); }
t_atom_long qtimage_getrect(void *, ...) { return reportBug("qtimage_getrect: unsupported in this version", failure); }

void *qti_extra_new(void *, ...)
{
    reportBug("qti_extra_new: unsupported in this version", 0);
    return nullptr;
}

void qti_extra_free(void *, ...) { reportBug("qti_extra_free: unsupported in this version", 0); }

t_atom_long qti_extra_matrix_get(void *, ...) { return reportBug("qti_extra_matrix_get: unsupported in this version", failure); }
t_atom_long qti_extra_matrix_set(void *, ...) { return reportBug("qti_extra_matrix_set: unsupported in this version", failure); }
t_atom_long qti_extra_pixelformat_get(void *, ...)
{
    return reportBug("qti_extra_pixelformat_get: unsupported in this version", failure);
}
t_atom_long qti_extra_pixelformat_set(void *, ...)
{
    return reportBug("qti_extra_pixelformat_set: unsupported in this version", failure);
}
t_atom_long qti_extra_rect_get(void *, ...) { return reportBug("qti_extra_rect_get: unsupported in this version", failure); }
t_atom_long qti_extra_rect_set(void *, ...) { return reportBug("qti_extra_rect_set: unsupported in this version", failure); }
t_atom_long qti_extra_scalemode_get(void *, ...)
{
    return reportBug("qti_extra_scalemode_get: unsupported in this version", failure);
}
t_atom_long qti_extra_scalemode_set(void *, ...)
{
    return reportBug("qti_extra_scalemode_set: unsupported in this version", failure);
}
t_atom_long qti_extra_time_get(void *, ...) { return reportBug("qti_extra_time_get: unsupported in this version", failure); }
t_atom_long qti_extra_time_set(void *, ...) { return reportBug("qti_extra_time_set: unsupported in this version", failure); }
// The two flags functions answer 0 where the other qti_extra getters and setters answer -1.
t_atom_long qti_extra_flags_get(void *, ...) { return reportBug("qti_extra_flags_get: unsupported in this version", 0); }
t_atom_long qti_extra_flags_set(void *, ...) { return reportBug("qti_extra_flags_set: unsupported in this version", 0); }
t_atom_long handle2tempfile(void *, ...) { return reportBug("handle2tempfile: unsupported in this version", failure); }

// From here on nothing is posted; zovupdatechecker_new answers null in silence.
void zovupdatechecker_init(void) {}
void zovupdatechecker_startcheck(void) {}
void *zovupdatechecker_new(void) { return nullptr; }
void zfu_init(void) {}
void zfu_idle(void) {}

} // extern "C"

/* The MIDI object bases: port and channel arguments, the channel-input base (notein ...), the
   raw-input base (midiin, sysexin, rtin) and the channel-output base (noteout ...); midiout is
   built alone on the same conventions. Input reaches the objects through one named hub per
   class ("##stdin_notein##", "##midiin_sysexin##" ...), in each object's own scheduler. */
#ifndef ZOV_MIDI_MIDIBASES_H
#define ZOV_MIDI_MIDIBASES_H

#include <stdint.h>

#include "kernel/types.h"
#include "messaging/hubs.h"
#include "object/classes.h"
#include "time/midiport.h"
#include "time/scheduler.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A class's maker: (port id, first number, second number, count of atoms after the port
   argument, abbreviation, port found); it answers the new object or null. */
typedef void *(*t_midimaker)(int64_t id, t_atom_long first, t_atom_long second, long count, long abbrev,
                             long found);

typedef struct stdinobj {
    t_object s_ob;
    t_midiport *s_port;       /* null: every port, told apart by channel */
    t_atom_long s_channel;    /* 0 all, else absolute */
    void *s_out;              /* main outlet */
    void *s_out2;             /* second outlet, absent in the two-value form */
    void *s_chanout;          /* channel outlet, absent when a channel is given */
    char s_enabled;
    char s_abbrev;
    char s_valueorder;        /* 1: the second outlet gets the first data byte */
    int64_t s_match;          /* -1 none, else the only first data byte that passes */
    t_object *s_plug;         /* the plug-in interface, or null */
    t_through *s_hub;
    char s_plusone;           /* pgmin: programs 1-128 */
} t_stdin;

typedef struct midiinobj {
    t_object m_ob;
    void *m_out;
    char m_enabled;
    t_midiport *m_port;       /* null receives nothing */
    int16_t m_abbrev;
    t_object *m_plug;
    t_through *m_hub;
} t_midiin;

typedef struct stdoutobj {
    t_object o_ob;
    int16_t o_status;
    int16_t o_held;           /* the middle inlet's byte, 0-127 */
    t_midiport *o_port;
    int64_t o_fixed;          /* nonzero when the port was given rather than following the channel */
    int16_t o_channel;
    char o_enabled;
    unsigned char o_statusbase;
    char o_valueorder;        /* 0: the left inlet's value first, 1: the held byte first */
    char o_bytecount;
    char o_abbrev;
    t_object *o_plug;
} t_stdout;

typedef struct midiout {
    t_object mo_ob;
    t_midiport *mo_port;
    char mo_enabled;
    int16_t mo_abbrev;
    t_object *mo_plug;
} t_midiout;

void *getmidiargs(t_midimaker maker, long isinput, t_symbol *classname, long argc, t_atom *argv);
void stdin_sendinput(t_scheduler *scheduler, t_midiport *state, t_midiport *port, unsigned char *data);
void midiin_sendinput(long kind, t_scheduler *scheduler, t_midiport *state, t_midiport *port, unsigned char *bytes,
                      long count);
void stdin_new(t_stdin *x, int64_t id, t_atom_long channel, long abbrev, long found, long threeoutlets);
void midiin_setup(t_midiin *x, int64_t id, t_atom_long number, long abbrev, long found);
void stdout_setup(t_stdout *x, int64_t id, t_atom_long channel, long abbrev, long found, long statusbase,
                  long valueorder, long bytecount, long extrainlets);
void stdin_addmethods(t_class *c, long secondvalue);
void midiin_addmethods(t_class *c);
void stdout_addmethods(t_class *c, long threeinlets);
void stdin_free(t_stdin *x);
void midiin_free(t_midiin *x);
void stdout_chan(t_stdout *x, t_atom_long c);
void stdout_int(t_stdout *x, t_atom_long v);

#ifdef __cplusplus
}

namespace zov::midi {

/* The hub of a class ("##<prefix>_<class>##"), made when the class is registered. */
t_through *classHub(const char *prefix, const char *classname);
/* The plug-in interface of the object's patcher that takes over its ports, or null. */
t_object *findPlugInterface(t_object *x);
/* Asks a plug-in interface for the object's port ("midiinport" or "midioutport"). */
t_midiport *askPlugInterface(t_object *plug, t_object *x, bool input);
/* The scheduler an object joins its hub with: null for the global one. */
t_scheduler *hubScheduler(t_object *x);
/* A number argument of a message: integers, and floats truncated (NaN 0). */
t_atom_long numberArgument(const t_atom *a);
/* The port a name or letter resolves to in a direction, with its letter number; null when the
   name resolves to nothing. */
t_midiport *resolvePort(t_symbol *s, long isinput, long *abbrev);
/* The port that takes a deleted one's place: the one with the letter number, else the first. */
t_midiport *replacementPort(long abbrev, long isinput);
/* "objectspecific_enumerate": the port items for the results in the two object atoms. */
void enumerateItems(t_midiport *current, long flags, long isinput, long argc, t_atom *argv);

/* "port" with a name, and any other message whose selector names a port. */
template <class T, void (*SetPort)(T *, t_symbol *)>
void portMessage(T *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc > 0 && argv[0].a_type == ATOM_SYMBOL)
        SetPort(x, argv[0].a_w.w_sym);
}
template <class T, void (*SetPort)(T *, t_symbol *)>
void anythingAsPort(T *x, t_symbol *s, long, t_atom *)
{
    SetPort(x, s);
}

/* Fills the scheduler seam's delivery to the input objects (stdin_sendinput, midiin_sendinput). */
void installObjectSeams();

} // namespace zov::midi
#endif

#endif

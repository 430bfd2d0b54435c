/* The system MIDI layer: the registry "sysmidi" (bound to "#SM") between the MIDI drivers and
   the MIDI objects. It loads the drivers, keeps their ports, carries incoming bytes from the
   drivers' threads to the scheduler through one byte ring, and hands outgoing bytes straight to
   a port's driver. The functions prefixed sysmidi_ are the interface that drivers call. */
#ifndef ZOV_MIDI_SYSMIDI_H
#define ZOV_MIDI_SYSMIDI_H

#include <stdint.h>

#include "kernel/linklist.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "time/midiport.h"
#include "zov/sysmidi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sysmidi t_sysmidi;

/* A driver's output function: one to three bytes, those beyond the count 0. */
typedef void (*t_mididriver_output)(t_object *driver, t_midiport *port, long count, unsigned char b0,
                                    unsigned char b1, unsigned char b2);

/* What the layer reads of a driver object, after its header: the name, the byte that its
   "mididriverinfo" method sets nonzero to accept being loaded, and the output function. */
typedef struct mididriver {
    t_object d_ob;
    t_symbol *d_name;
    char d_accept;
    t_mididriver_output d_output;
} t_mididriver;

/* Creation flags of sysmidi_createport. */
enum { SYSMIDI_ENABLED = 1, SYSMIDI_CREATED = 2, SYSMIDI_SAVED = 4 };

/* For the MIDI objects, the scheduler and the application */
void sysmidi_init(void);
void sysmidi_stop(void);
t_sysmidi *sysmidi_getinstance(void);
long sysmidi_hasdriver(void);
long sysmidi_usingdriver(void);
long sysmidi_haspacket(void);
long sysmidi_rcvpacket(t_midiport **port, unsigned char **data, double *time, long *count);
void sysmidi_sendbytes(t_midiport *port, long count, unsigned char b0, unsigned char b1, unsigned char b2);
void sysmidi_openports(void);
long sysmidi_inchans(void);
long sysmidi_outchans(void);
t_midiport *sysmidi_abbrevtoport(long abbrev, long isinput);
t_midiport *sysmidi_offsettoport(long offset, long isinput);
long sysmidi_idtooffset(int64_t id, long isinput);
t_midiport *sysmidi_indextoport(long index, long isinput);
long sysmidi_porttoindex(t_midiport *port, long isinput);
int64_t sysmidi_parseport(t_symbol *s, long isinput, long *abbrev, long *found);
long sysmidi_portdialog(t_symbol *classname, long flags, t_midiport **port, long isinput);
long sysmidi_inputdialog(t_symbol *classname, long flags, t_midiport **port);
long sysmidi_outputdialog(t_symbol *classname, long flags, t_midiport **port);
void sysmidi_listportitems(long flags, t_midiport *current, long isinput, long *count, t_symbol ***items);
void sysmidi_listinfo(void);
void sysmidi_setup(void);
t_linklist *sysmidi_getinports(t_sysmidi *x);
t_linklist *sysmidi_getoutports(t_sysmidi *x);
void sysmidi_adddriver(t_sysmidi *x, t_symbol *name, t_object *driver);
void sysmidi_tryfolder(t_sysmidi *x, short path);
void sysmidi_trydriver(t_sysmidi *x, const char *filename, short path, uint32_t type);

/* Preference files */
void sysmidi_savedriverprefs(t_object *driver, t_sysmidi *x);
void sysmidi_restoreprefs(t_object *driver);

/* The MIDI Setup window (midisetup.cpp): shown, made on first use; its table redrawn. */
void midisetup_show(void);
void midisetup_invalidate(void);

#ifdef __cplusplus
}

namespace zov::midi {

/* The open MIDI Setup window's patcher, its "deviceviewer" object and that viewer's data view;
   null when the window is not open. */
t_object *midiSetupPatcher();
t_object *midiSetupViewer();
t_object *midiSetupDataView(t_object *viewer);

} // namespace zov::midi
#endif

#endif

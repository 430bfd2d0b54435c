/* "jsoundfile" (name space "nobox"): a sound file opened through the toolkit's audio formats
   and the raw format, its properties, AIFF instrument values and markers, its samples read as
   floats, floats written as WAV, AIFF, FLAC or raw, and playback rendered block by block into
   the caller's doubles. The messages are not callable from typed messages: external code and
   the file browser call them through object_method with the arguments below ("sr" takes its
   double by value, so it is reached through object_getmethod). */
#ifndef ZOV_SOUND_SOUNDFILE_H
#define ZOV_SOUND_SOUNDFILE_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { JSOUNDFILE_INSTRUMENT_VALUES = 13 };

/* The instrument values in order: sustain-loop mode, start, end; release-loop mode, start,
   end; base pitch, detune, low pitch, high pitch, low velocity, high velocity; gain. */
enum {
    JSOUNDFILE_SUSTAINLOOPMODE,
    JSOUNDFILE_SUSTAINLOOPSTART,
    JSOUNDFILE_SUSTAINLOOPEND,
    JSOUNDFILE_RELEASELOOPMODE,
    JSOUNDFILE_RELEASELOOPSTART,
    JSOUNDFILE_RELEASELOOPEND,
    JSOUNDFILE_BASEPITCH,
    JSOUNDFILE_DETUNE,
    JSOUNDFILE_LOWPITCH,
    JSOUNDFILE_HIGHPITCH,
    JSOUNDFILE_LOWVELOCITY,
    JSOUNDFILE_HIGHVELOCITY,
    JSOUNDFILE_GAIN
};

typedef void (*t_jsoundfile_endfn)(t_object *owner);

/* The toolkit's objects are opaque here; only this folder's code reaches them. */
typedef struct _jsoundfile {
    t_object ob;
    t_object *callbackobject;  /* the end callback's object and function */
    t_jsoundfile_endfn callback;
    char *file;                /* the real path named at the last open with a path-table id, or null */
    void *stream;              /* the memory stream over contents (the reader owns it) */
    char *contents;            /* a file opened through a file handle, whole */
    void *reader;              /* the format reader */
    void *readersource;        /* the playback chain, made when an open asks for it */
    void *transport;
    void *resampler;
    void *staging;             /* channels x buffer length floats */
    long stagingposition;
    int32_t samplerate;        /* "sr" and "preparetoplay": for writing and playback */
    int32_t blocksize;
    uint32_t format;           /* 'FLAC', 'WAVE', 'AIFF', 'DATA' or '????' */
    int32_t instrument[JSOUNDFILE_INSTRUMENT_VALUES];
    char playing;
    char *markers;             /* the AIFF marker block, or null */
    char forcefloat;           /* attribute: 32-bit sample words are floats */
    char opened;
    void *guard;               /* the playback lock and the chain's state */
} t_jsoundfile;

/* Registers the class in "nobox"; later calls do nothing. The patcher layer's class set-up. */
void jsoundfile_initclass(void);

t_zov_err jsoundfile_open(t_jsoundfile *x, short path, const char *name, long channels, long bufferlength);
void jsoundfile_close(t_jsoundfile *x);
void jsoundfile_readfloats(t_jsoundfile *x, float *dest, t_atom_long start, t_atom_long frames, long channels);
t_zov_err jsoundfile_writefloats(t_jsoundfile *x, const float *source, t_atom_long frames, long channels, long bits,
                                 long floatflag);

t_atom_long jsoundfile_sr(t_jsoundfile *x, double rate);
t_atom_long jsoundfile_getsr(t_jsoundfile *x);
t_atom_long jsoundfile_format(t_jsoundfile *x, t_atom_long code);
t_atom_long jsoundfile_getformat(t_jsoundfile *x);
t_atom_long jsoundfile_getchannelcount(t_jsoundfile *x);
t_atom_long jsoundfile_getlength(t_jsoundfile *x);

t_atom_long jsoundfile_getsustainloopmode(t_jsoundfile *x);
t_atom_long jsoundfile_getsustainloopstart(t_jsoundfile *x);
t_atom_long jsoundfile_getsustainloopend(t_jsoundfile *x);
t_atom_long jsoundfile_getreleaseloopmode(t_jsoundfile *x);
t_atom_long jsoundfile_getreleaseloopstart(t_jsoundfile *x);
t_atom_long jsoundfile_getreleaseloopend(t_jsoundfile *x);
t_atom_long jsoundfile_getbasepitch(t_jsoundfile *x);
t_atom_long jsoundfile_getdetune(t_jsoundfile *x);
t_atom_long jsoundfile_getlowpitch(t_jsoundfile *x);
t_atom_long jsoundfile_gethighpitch(t_jsoundfile *x);
t_atom_long jsoundfile_getlowvelocity(t_jsoundfile *x);
t_atom_long jsoundfile_gethighvelocity(t_jsoundfile *x);
t_atom_long jsoundfile_getgain(t_jsoundfile *x);

/* The position of the first marker with the id; 0 without markers or such a marker. */
t_atom_long jsoundfile_searchmarkers(t_jsoundfile *x, long id);

/* Playback. Without a chain these do nothing. */
void jsoundfile_start(t_jsoundfile *x);
void jsoundfile_stop(t_jsoundfile *x);
void jsoundfile_pause(t_jsoundfile *x);
void jsoundfile_resume(t_jsoundfile *x);
void jsoundfile_loop(t_jsoundfile *x, long on);
void jsoundfile_speed(t_jsoundfile *x, const double *ratio);
void jsoundfile_getposition(t_jsoundfile *x, double *position);
void jsoundfile_preparetoplay(t_jsoundfile *x, long blocksize, const double *rate);
/* One block from the audio code: never waits for the lock (silence while it is busy). */
void jsoundfile_playsamples(t_jsoundfile *x, long channels, long frames, double **outputs, void *extra);
void jsoundfile_setcallback(t_jsoundfile *x, t_object *owner, t_jsoundfile_endfn fn);

#ifdef __cplusplus
}
#endif

#endif

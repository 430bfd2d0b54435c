/* The application object "zov": the single receiver of application-wide messages, bound to the
   symbol "zov", carrying the application's run-time settings as attributes. Also the placeholder
   bound to the video extension's names until that extension loads. */
#ifndef ZOV_APP_ZOVOBJECT_H
#define ZOV_APP_ZOVOBJECT_H

#include "object/classes.h"

#ifdef __cplusplus
#include <string>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The instance record; external code reads the fields in this order. */
typedef struct zov_app {
    t_object z_ob;
    t_object *z_activewindow;
    t_object *z_activenonfloatingwindow;
    t_atom_long z_eventinterval; /* milliseconds; the main-thread event handler follows it */
    t_symbol *z_fontpanelfontname;
    float z_fontpanelfontsize;
    double z_mixerlatency;
    double z_mixerramptime;
    double z_fontpanelfontcolor[4];
    t_atom_long z_locked;
    char z_fontpanelfontface;
    char z_mixerparallel;
    char z_mixerasyncmode;
    char z_mixergbitmode;
    char z_openzovzip;
    char z_scrollbarmode;
    char z_quitting; /* set while the application quits */
    char z_isruntime;
    char z_islib;
    t_symbol *z_zovurlproxy;
} t_zov_app;

/* The placeholder of the video extension. */
typedef struct vorlendummy {
    t_object v_ob;
    t_atom_long v_loaded;
} t_vorlendummy;

void m_obj_init(void);
void zov_initclass(void);
void *zov_new(void);
t_zov_err zov_attr_setactivewindow(t_zov_app *x, void *attr, long argc, t_atom *argv);
void *vorlendummy_new(void);
void vorlendummy_anything(t_vorlendummy *x, t_symbol *s, long argc, t_atom *argv);

/* Starts the quit sequence (wind_quit); 0. */
t_zov_err zov_doquit(void);

#ifdef __cplusplus
}

#include <cstddef>

namespace zov::app {

/* The "zov" instance; null before m_obj_init. */
t_object *zovObject();
/* The class "zov"; null before zov_initclass. */
t_class *zovClass();

/* Whether the video extension's loader ("vor.matrix") is among the external object files on
   the search path; external loading installs it. */
using VideoLoaderLookup = bool (*)();
void setVideoLoaderLookup(VideoLoaderLookup lookup);

/* One message of "zov": its handler and up to seven argument type codes (ATOM_...). The
   "undocumented" attribute each gets follows from its name (see zovobject.cpp). Later layers
   add their rows to the table in zovmessages(), in the order their families list them. */
struct ZovMessage {
    const char *name;
    method handler;
    short types[7];
};

/* One family's rows, in its registration order. */
struct ZovMessageRows {
    const ZovMessage *rows;
    std::size_t count;
};

/* The menu layer's rows of the application object (its menu services and window commands),
   registered after the others; the menu layer sits above this one and installs them before
   start-up. */
void setMenuRows(ZovMessageRows rows);

/* Answers of "get" messages: to the live object bound to the receiver's name, else nothing. */
t_object *zovReceiver(t_symbol *name);
void replyInt(t_symbol *receiver, t_atom_long value);
void replyFloat(t_symbol *receiver, double value);
void replyMessage(t_symbol *receiver, t_symbol *selector, long argc, t_atom *argv);

} // namespace zov::app
#endif

#endif

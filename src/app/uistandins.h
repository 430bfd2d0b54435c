/* Windows of layers not in the program yet that the application's commands open. Each keeps
   the exact name its layer will export and does nothing until then; when a layer lands, its
   function here is deleted and its own header included instead. */
#ifndef ZOV_APP_UISTANDINS_H
#define ZOV_APP_UISTANDINS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The About window (the panels' layer). */
void sysabout_show(long show);

#ifdef __cplusplus
}
#endif

#endif

/* The preset files of each plug-in format: whether it has banks, the suffixes and the file
   types of bank and program files. One record per format name ("VST", "AudioUnit"), made when
   a format of that name is first seen, kept for the life of the process. */
#ifndef ZOV_AUDIOHOST_PRESETFORMATS_H
#define ZOV_AUDIOHOST_PRESETFORMATS_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _presetformatinfo {
    char hasbank;
    char flag1;            /* 0 for VST, 1 for AudioUnit; nothing reads them */
    char flag2;
    t_symbol *banksuffix;
    t_symbol *programsuffix;
    uint32_t banktype;     /* four-character codes */
    uint32_t programtype;
} t_presetformatinfo;

/* Gives each format of the manager named "VST" or "AudioUnit" (case ignored) its record, in
   the table keyed by the symbols "VST" and "AudioUnit". Running it again adds what is new. */
void jpluginwrapper_initpresetformatinfo(void);

#ifdef __cplusplus
}

namespace zov::audiohost {

/* The record stored under exactly this format name symbol, or null. */
t_presetformatinfo *presetFormatInfo(t_symbol *formatName);

} // namespace zov::audiohost
#endif

#endif

/* The clue table: what the clue window says about named interface elements, read from the
   clue file "zovclues.json" in the "interfaces" folder. Two levels: a class name, then an
   element id, to a headline and a text (each translated when read, the empty symbol when
   absent). A later class of the same name replaces the earlier one's elements.

   The file is JSON: {"clues": [{"class": "...", "elements": [{"id": "...", "head": "...",
   "text": "..."}, ...]}, ...]}. Items that are not objects, elements without a string "id" and
   values that are not strings are skipped. Main thread only. */
#ifndef ZOV_APP_CLUETABLE_H
#define ZOV_APP_CLUETABLE_H

#include "data/dictionary.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a clue file (the "interfaces" folder's when path is 0): 0, or -1 when the folder or the
   file is missing or it holds no JSON the reader takes (the reader reports that). */
t_zov_err jclue_interface_fromfile(const char *name, short path);
t_zov_err jclue_interface_fromjsonfile(const char *name, short path);
/* One class record of the file ("class", "elements"): 0, or -1 without a string "class". */
t_zov_err jclue_class_fromdictionary(t_dictionary *d);
/* The headline and text of an element: 0 and both written, or -1 and neither. */
t_zov_err jclue_getmessage(t_symbol *name_class, t_symbol *element, t_symbol **headline, t_symbol **text);
/* Writes an element's headline and text as system text (jclue_writetext with kind 0) when the
   table holds it; nothing otherwise. */
void jclue_writemessage(t_symbol *name_class, t_symbol *element);

#ifdef __cplusplus
}

#include <utility>
#include <vector>

namespace zov::app {

/* Every (class, element) pair the table holds, in no particular order. */
std::vector<std::pair<t_symbol *, t_symbol *>> clueTableElements();

/* Reads "zovclues.json" once (later calls do nothing); the application's start-up calls it. */
void readClueTable();
/* Empties the table (tests read several files in one process). */
void clearClueTable();

} // namespace zov::app
#endif

#endif

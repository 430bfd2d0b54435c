/* The application object's support messages: the support-information dictionary bound to
   "#zov:supportinfo" and copied to the clipboard as JSON, the allocator benchmark, the report of
   external objects that did not come with the program, the collection-list self-test, and the
   conversion of a folder of patchers into snippets. */
#ifndef ZOV_APP_ZOVSUPPORTMESSAGES_H
#define ZOV_APP_ZOVSUPPORTMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the support dictionary with the keys known at class registration and binds it. */
void zov_initsupportinfo(void);
/* One benchmark pass; owner is the clock's owner when the clock runs it, else null. */
void zov_membench_cfn(t_object *owner);
/* Converts the patcher files of source into snippets in destination, folder by folder. */
void zov_zovpat_to_zovsnip_iterate(short source, short destination);

#ifdef __cplusplus
}

#include <string>

namespace zov::app {

ZovMessageRows zovSupportRows();

/* Blocks each "membench" phase allocates (10,240 unless set). Tests lower it: under the address
   sanitizer the last phase's 20 MB blocks cost milliseconds each, ten minutes for one message. */
void setMembenchIterations(long iterations);

/* Where the support text goes: the system clipboard unless another writer is installed (null:
   nowhere). The last text is kept for lastClipboardText either way. Answers the writer it
   replaces. */
using ClipboardWriter = void (*)(const std::string &text);
ClipboardWriter setClipboardWriter(ClipboardWriter writer);
std::string lastClipboardText();

/* Steps of "zovpat_to_zovsnip" after its folder dialog: makes "Converted Snippets" (or the
   name with the lowest free number from 1) in parent and converts source into it. Answers the
   new folder, or 0 when it could not be made. */
short convertToSnippets(short source, short parent);

} // namespace zov::app
#endif

#endif

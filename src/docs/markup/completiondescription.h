/* The object-box completion list's description band, read as markup: its "o" tag names a
   class and links to that class's reference page, through the shared "autocompletion_actant"
   (a "nobox" object that hears the link's "action"). The view layer shows plain text until
   installCompletionDescription gives it these. Main thread. */
#ifndef ZOV_DOCS_MARKUP_COMPLETIONDESCRIPTION_H
#define ZOV_DOCS_MARKUP_COMPLETIONDESCRIPTION_H

#include <memory>

#include "view/autocompletion.h"

namespace zov::docs {

class MarkupComponent;

/* The description view the completion list's content panes make from now on. */
void installCompletionDescription();
std::unique_ptr<view::CompletionDescriptionView> makeCompletionDescription();
/* The markup component a description view made above shows (for tests). */
MarkupComponent &completionMarkupOf(view::CompletionDescriptionView &view);

} // namespace zov::docs

#endif

#include "docs/startup/docsstartup.h"

#include "app/docssteps.h"
#include "docs/markup/markupbox.h"
#include "docs/reference/referencepages.h"
#include "docs/snippets/snippetactions.h"

namespace zov::docs {

void registerClasses()
{
    markup_initclass();
    registerSnippetClasses();
}

void installLayer()
{
    installReferenceServices();
    installSnippetServices();
    zov::app::setDocsSteps({&registerClasses});
}

} // namespace zov::docs

#include "docs/startup/docsstartup.h"

#include "app/docssteps.h"
#include "docs/markup/completiondescription.h"
#include "docs/markup/markupbox.h"
#include "docs/reference/referencepages.h"

namespace zov::docs {

void registerClasses() { markup_initclass(); }

void installLayer()
{
    installReferenceServices();
    installCompletionDescription();
    zov::app::setDocsSteps({&registerClasses});
}

} // namespace zov::docs

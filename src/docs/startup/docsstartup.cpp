#include "docs/startup/docsstartup.h"

#include "app/docssteps.h"
#include "docs/markup/markupbox.h"
#include "docs/reference/referencepages.h"

namespace zov::docs {

void registerClasses() { markup_initclass(); }

void installLayer()
{
    installReferenceServices();
    zov::app::setDocsSteps({&registerClasses});
}

} // namespace zov::docs

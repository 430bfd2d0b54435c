/*
 * Connects the documentation layer to the program in two phases. installLayer fills the services
 * and hands registerClasses to the application, which holds it as the layer's start-up step; the
 * classes are registered when that step runs, not during installation.
 */
#include "docs/startup/docsstartup.h"

#include "app/docssteps.h"
#include "docs/lessons/lesson.h"
#include "docs/lessons/lessonbrowser.h"
#include "docs/lessons/lessonwindow.h"
#include "docs/markup/completiondescription.h"
#include "docs/markup/markupbox.h"
#include "docs/reference/referencepages.h"
#include "docs/reference/helpover.h"
#include "docs/reference/refbar.h"
#include "docs/reference/refbarwindow.h"
#include "docs/snippets/snippetactions.h"
#include "docs/tours/tourguide.h"

namespace zov::docs {

void registerClasses()
{
    markup_initclass();
    refbar_initclass();
    refbarwindow_initclass();
    helpover_initclass();
    registerSnippetClasses();
    lesson_initclass();
    tourguide_initclass();
    lessonwindow_initclass();
    lessonbrowser_initclass();
}

void installLayer()
{
    installReferenceServices();
    installCompletionDescription();
    installSnippetServices();
    installLessonServices();
    // Passing the function instead of calling it leaves the moment of class registration to the
    // application.
    zov::app::setDocsSteps({&registerClasses});
}

} // namespace zov::docs

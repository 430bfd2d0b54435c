/*
 * Hands the text editor's functions to the object system, the files layer and the application;
 * here they are only registered, not called.
 */
#include "panels/texteditor/texteditorstartup.h"

#include "app/texteditorsteps.h"
#include "files/uistandins.h"
#include "object/obexinit.h"
#include "panels/texteditor/jed.h"

namespace zov::texteditor {

void installLayer()
{
    obex_add_registration_step(zov::ObexStep::DictionaryObjects, &jed_initclass);
    zov::files::setTextEditorLayer({&jed_new, &jed_openfile, &jed_binbuf, &jed_open});
    zov::app::setTextEditorSteps({&jed_definepreferences});
}

} // namespace zov::texteditor

#include "panels/texteditor/texteditorstartup.h"

#include "files/uistandins.h"
#include "object/obexinit.h"
#include "panels/texteditor/jed.h"

namespace zov::texteditor {

void installLayer()
{
    obex_add_registration_step(zov::ObexStep::DictionaryObjects, &jed_initclass);
    zov::files::setTextEditorLayer({&jed_new, &jed_openfile, &jed_binbuf, &jed_open});
}

} // namespace zov::texteditor

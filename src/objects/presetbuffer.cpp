/* "_preset" is used only while it holds a message buffer; the preset object binds it. */

#include "objects/presetbuffer.h"

#include <vector>

#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::objects {

t_binbuf *presetBuffer()
{
    t_object *bound = symbol_bound_object(gensym("_preset"));
    if (!bound || object_classname(bound) != gensym("binbuf"))
        return nullptr;
    return reinterpret_cast<t_binbuf *>(bound);
}

void appendPresetMessage(const t_atom *head, long headCount, const t_atom *atoms, long count)
{
    t_binbuf *buffer = presetBuffer();
    if (!buffer)
        return;
    /* binbuf_insert rewrites its atoms in place: it gets a copy. */
    std::vector<t_atom> message(head, head + headCount);
    if (atoms && count > 0)
        message.insert(message.end(), atoms, atoms + count);
    binbuf_insert(buffer, nullptr, static_cast<long>(message.size()), message.data());
}

} // namespace zov::objects

#include "menus/commandclue.h"

#include "app/cluetable.h"
#include "app/interfacetranslation.h"
#include "app/cluewindow.h"
#include "kernel/symbols.h"

extern "C" {

void jcommand_showclue(t_jcommand *command, const char *text)
{
    if (!command)
        return;
    t_symbol *key = command->c_cluename && command->c_cluename->s_name[0] ? command->c_cluename : command->c_name;
    t_symbol *headline = nullptr, *clue = nullptr;
    if (jclue_getmessage(gensym("commands"), key, &headline, &clue) != ZOV_ERR_NONE || !clue || !clue->s_name[0]) {
        jclue_clear();
        return;
    }
    const char *head = headline && headline->s_name[0] ? headline->s_name : nullptr;
    if (!head && text && text[0])
        head = text;
    if (!head) {
        t_symbol *label = zov::app::translated(command->c_label);
        head = label ? label->s_name : "";
    }
    jclue_writetext(0, head, clue->s_name);
}

void jmenu_showcmdclue(t_atom_long id)
{
    jcommand_showclue(jcommand_fromid(id), nullptr);
}

} // extern "C"

/* zov_unicodekeydown, zov_unicodekeyup and zov_dounicodekey feed the key objects' hub outlets;
   key and keyup hear keys only through this dispatch. The command modifier is Ctrl, option is
   Alt, control is the Super key; the cancel key is Ctrl+period. */

#include "app/keydispatch.h"

#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "objects/events.h"

namespace zov::app {

KeyHubs &keyHubs(bool keyUp) { return zov::objects::keyHubs(keyUp); }

t_atom_long classicModifiers(t_atom_long modifiers)
{
    struct Bit {
        t_atom_long from, to;
    };
    static constexpr Bit bits[] = {{1, 256}, {2, 512}, {256, 1024}, {8, 2048}, {4, 4096}};
    t_atom_long classic = 0;
    for (const Bit &b : bits) {
        if (modifiers & b.from)
            classic |= b.to;
    }
    return classic;
}

namespace {

/* The symbols are looked up once; a listener may bind or unbind itself at any time. */
t_atom_long dispatch(bool keyUp, t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                     t_atom_long portable_code)
{
    static t_symbol *const downListener = gensym("##keylistener##");
    static t_symbol *const upListener = gensym("##keyuplistener##");
    t_symbol *listener = keyUp ? upListener : downListener;
    if (listener && listener->s_thing)
        reinterpret_cast<KeyListener>(listener->s_thing)(character, platform_code, modifiers, portable_code);
    const KeyHubs &hubs = keyHubs(keyUp);
    if (!hubs[0] && !hubs[1] && !hubs[2] && !hubs[3])
        return 0;
    zov_dounicodekey(hubs[0], hubs[1], hubs[2], hubs[3], character, platform_code, modifiers, portable_code);
    return 1;
}

void sendInt(void *out, t_atom_long value)
{
    if (out)
        outlet_int(static_cast<t_outlet *>(out), value);
}

} // namespace

} // namespace zov::app

extern "C" {

t_atom_long zov_unicodekeydown(t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                               t_atom_long portable_code)
{
    return zov::app::dispatch(false, character, platform_code, modifiers, portable_code);
}

t_atom_long zov_unicodekeyup(t_atom_long character, t_atom_long platform_code, t_atom_long modifiers,
                             t_atom_long portable_code)
{
    return zov::app::dispatch(true, character, platform_code, modifiers, portable_code);
}

void zov_dounicodekey(void *keyout, void *codeout, void *modout, void *portableout, t_atom_long character,
                      t_atom_long platform_code, t_atom_long modifiers, t_atom_long portable_code)
{
    using zov::app::sendInt;
    if (modifiers & 512)
        return;
    sendInt(portableout, portable_code);
    sendInt(modout, zov::app::classicModifiers(modifiers));
    if (platform_code != -1)
        sendInt(codeout, platform_code);
    if (character != 0)
        sendInt(keyout, character);
}

} // extern "C"

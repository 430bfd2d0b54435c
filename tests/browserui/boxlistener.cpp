/*
 * Turns a box's notices into lines of text. The constructor makes a small client object, points it
 * at the listener's vector and attaches it to the box; client_notify then appends a line for each
 * notice it is sent, and the destructor detaches the client before freeing it.
 */
#include "boxlistener.h"

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"

namespace browseruitest {

namespace {

struct Client {
    t_object ob;
    std::vector<std::string> *heard;
};

t_zov_err client_notify(Client *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    std::string line = msg->s_name;
    if (msg == gensym("attr_modified")) {
        auto *name = data ? static_cast<t_symbol *>(object_method(data, gensym("getname"))) : nullptr;
        line += " " + std::string(name ? name->s_name : "");
    } else if (data && (msg == gensym("action") || msg == gensym("iconaltclicked"))) {
        line += " " + std::string(static_cast<t_symbol *>(data)->s_name);
    }
    x->heard->push_back(line);
    return 0;
}

t_class *clientClass()
{
    static t_class *c = nullptr;
    if (c)
        return c;
    c = class_new("browseruitestlistener", nullptr, nullptr, sizeof(Client), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&client_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

} // namespace

BoxListener::BoxListener(t_object *b) : box(b)
{
    auto *x = static_cast<Client *>(object_alloc(clientClass()));
    // The client keeps the address of this object's vector, which stays right because the class
    // cannot be copied.
    x->heard = &heard;
    client = &x->ob;
    object_attach_byptr(client, box);
}

BoxListener::~BoxListener()
{
    object_detach_byptr(client, box);
    object_free(client);
}

} // namespace browseruitest

/* A view passes its patcher's editing steps to its clients: an inspector following the view's
   selection reads a selection changed inside a step once, at its end. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "viewtest.h"
#include "patcher/patcher.h"

using namespace zovtest;

namespace {

struct StepClient {
    t_object ob;
};
std::vector<std::string> g_stepsHeard;

t_zov_err stepClientNotify(StepClient *, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("begintransaction") || msg == gensym("endtransaction"))
        g_stepsHeard.push_back(msg->s_name);
    return ZOV_ERR_NONE;
}

TEST_F(ViewTest, ClientsHearThePatchersEditingSteps)
{
    static t_class *clientClass = [] {
        t_class *c = class_new("viewtestclient", nullptr, nullptr, sizeof(StepClient), nullptr, 0);
        class_addmethod(c, zov::asMethod(&stepClientNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_object *view = newView();
    t_object *other = newView();
    auto *client = static_cast<t_object *>(object_alloc(clientClass));
    object_attach_byptr(client, view);
    g_stepsHeard.clear();
    jpatcher_notifybegintransaction(patcher, nullptr);
    jpatcher_notifyendtransaction(patcher, nullptr);
    EXPECT_EQ(g_stepsHeard, (std::vector<std::string>{"begintransaction", "endtransaction"}));
    /* A step of one view's editing reaches that view's clients only. */
    g_stepsHeard.clear();
    jpatcher_notifybegintransaction(patcher, other);
    EXPECT_TRUE(g_stepsHeard.empty());
    jpatcher_notifyendtransaction(patcher, view);
    EXPECT_EQ(g_stepsHeard, (std::vector<std::string>{"endtransaction"}));
    object_detach_byptr(client, view);
    object_free(client);
}

} // namespace

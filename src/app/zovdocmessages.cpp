/* The toolkit's own launcher hands the address to a shell inside double quotes, so "$(...)" or
   a backtick in an address from a patcher would run as a command. The launcher here starts
   xdg-open directly with the address as one argument of its vector. */

#include "app/zovdocmessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "app/application.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "time/deferred.h"

extern char **environ;

namespace zov::app {

namespace {

t_symbol *sym(const char *name) { return gensym(name); }

constexpr const char *supportPage = "https://zov.ostrand.example/support";
constexpr const char *communityPage = "https://zov.ostrand.example/community";
constexpr const char *releaseSite = "https://zov.ostrand.example";

void *zov_dolaunch_browser(void *, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym)
        return nullptr;
    const int err = launchBrowser(argv[0].a_w.w_sym->s_name);
    if (err != 0)
        post("Zov could not launch URL. err = %d", err);
    return nullptr;
}

void zov_launchbrowser(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    defer_medium(x, asMethod(&zov_dolaunch_browser), s, static_cast<short>(std::min<long>(argc, 32767)), argv);
}

void sendLaunch(t_object *x, const std::string &address)
{
    t_atom a;
    atom_setsym(&a, gensym(address.c_str()));
    object_method_typed(x, sym("launchbrowser"), 1, &a, nullptr);
}

void zov_supportpage(t_object *x, t_symbol *, long, t_atom *) { sendLaunch(x, supportPage); }
void zov_communitypage(t_object *x, t_symbol *, long, t_atom *) { sendLaunch(x, communityPage); }

void zov_docmenu_testing(t_object *x, t_symbol *, long, t_atom *)
{
    const long version = static_cast<unsigned short>(zovversion());
    char path[96];
    std::snprintf(path, sizeof path, "/support/version_%ld_%ld_%ld.html", (version >> 8) & 0xf, (version >> 4) & 0xf,
                  version & 0xf);
    sendLaunch(x, std::string(releaseSite) + path);
}

void zov_nothing(t_object *, t_symbol *, long, t_atom *) {}
void zov_openrefbar(t_object *, t_symbol *) {}

const ZovMessage docRows[] = {
    {"launchbrowser", asMethod(&zov_launchbrowser), {ATOM_VARLIST}},
    {"launch_browser", asMethod(&zov_launchbrowser), {ATOM_VARLIST}},
    {"doctesting", asMethod(&zov_docmenu_testing), {ATOM_VARLIST}},
    {"supportpage", asMethod(&zov_supportpage), {ATOM_VARLIST}},
    {"communitypage", asMethod(&zov_communitypage), {ATOM_VARLIST}},
    {"openrefbar", asMethod(&zov_openrefbar), {ATOM_SYMBOL}},
    {"refgen", asMethod(&zov_nothing), {ATOM_VARLIST}},
    {"ref_generate", asMethod(&zov_nothing), {ATOM_VARLIST}},
};

} // namespace

ZovMessageRows zovDocRows() { return {docRows, std::size(docRows)}; }

int launchBrowser(const char *address)
{
    if (headless())
        return -1;
    return spawnBrowser(address);
}

int spawnBrowser(const char *address)
{
    if (!address || !*address || address[0] == '-')
        return EINVAL;
    std::string arg(address);
    char name[] = "xdg-open";
    char *args[] = {name, arg.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, name, nullptr, nullptr, args, environ);
    if (err != 0)
        return err;
    /* the launcher returns at once once the browser has the address; reap it off this thread */
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

} // namespace zov::app

/* What the menu tests share: the layer installed over a started kernel, file layer and toolkit, a
   recording receiver that notes every message it gets, and interface files from JSON text. */
#ifndef ZOV_TESTS_MENUS_MENUSTEST_H
#define ZOV_TESTS_MENUS_MENUSTEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/types.h"

namespace menustest {

/* The real folder the file layer takes for home (the test program's own, removed at exit). */
const std::string &home();

/* One message a receiver got: its selector and its atoms as text ("name 1 2"). */
struct Received {
    t_object *receiver;
    std::string text;
    bool operator==(const Received &) const = default;
};
std::vector<Received> takeReceived();

/* A receiver that notes every message; "updatecommand" answers what enableAnswer holds (no
   method at all with answersUpdate false). Freed with object_free. */
t_object *newReceiver(bool answersUpdate = false, long enableAnswer = -1);
void setEnableAnswer(t_object *receiver, long answer);

/* Builds the "interface" dictionary of the JSON text (the loader's path). */
void load(const std::string &interfaceJson);

/* A fresh bar model and the shipped interface file loaded (a fatal failure when it is not). */
void loadShippedInterface();

/* Binds a name to an object for the holder's life. */
struct Binding {
    Binding(const char *name, t_object *x);
    ~Binding();
    Binding(const Binding &) = delete;
    Binding &operator=(const Binding &) = delete;
    t_symbol *name;
    void *previous;
};

} // namespace menustest

#endif

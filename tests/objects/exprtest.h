/* What the expression suites share: blank expr objects to compile into, evaluation of a text
   in one call, values as short text ("i3", "f2.5", "st"), stand-in tables of the outside class
   "tabledata" bound to names, and a stand-in "__sxformat__" formatter whose "checksum" method
   answers the low byte of the sum of its three integers. */
#ifndef ZOV_TESTS_OBJECTS_EXPRTEST_H
#define ZOV_TESTS_OBJECTS_EXPRTEST_H

#include <list>
#include <string>
#include <vector>

#include "objects/exprlang.h"
#include "objects/objectstest.h"

namespace zovtest {

class ExprTest : public ObjectsTest {
protected:
    void TearDown() override;

    /* An expr object with no expression and every slot free, freed at the end of the test. */
    t_expr *blank();
    /* The value of the text compiled directly (no length limit); kind 0 when it failed. */
    exnode eval(const char *text);
    static std::string valueText(const exnode &v);
    /* A table bound to name holding values; the vector returned is the table's storage. */
    std::vector<t_atom_long> &table(const char *name, std::vector<t_atom_long> values);
    void bindFormatter();

private:
    std::vector<t_object *> objects_;
    std::list<std::vector<t_atom_long>> storage_;
    std::vector<t_symbol *> bound_;
};

} // namespace zovtest

#endif

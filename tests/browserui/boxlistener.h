/* A client attached to a box that keeps what the box tells it, one line a notice: the message,
   then the attribute's name for "attr_modified" or the symbol for "action" and
   "iconaltclicked". */
#ifndef ZOV_TESTS_BROWSERUI_BOXLISTENER_H
#define ZOV_TESTS_BROWSERUI_BOXLISTENER_H

#include <string>
#include <vector>

#include "kernel/types.h"

namespace browseruitest {

class BoxListener {
public:
    explicit BoxListener(t_object *box);
    ~BoxListener();
    BoxListener(const BoxListener &) = delete;
    BoxListener &operator=(const BoxListener &) = delete;

    std::vector<std::string> heard;

private:
    t_object *box;
    t_object *client;
};

} // namespace browseruitest

#endif

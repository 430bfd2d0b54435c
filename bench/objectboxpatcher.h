/* The text of a patcher file made by code: N object boxes on a grid, box i (from 1) holding
   the text boxText(i), each fed through outlet 0 by the box before it and every other one also
   by the box two before (about 1.5 N cords). */
#ifndef ZOV_BENCH_OBJECTBOXPATCHER_H
#define ZOV_BENCH_OBJECTBOXPATCHER_H

#include <string>

namespace zovbench {

template <typename BoxText>
std::string objectBoxPatcher(int boxes, BoxText boxText)
{
    std::string s = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 1200.0, 900.0], "boxes": [)";
    for (int i = 1; i <= boxes; ++i)
        s += (i > 1 ? ", " : "") + std::string(R"({"box": {"id": "obj-)") + std::to_string(i) +
             R"(", "zovclass": "newobj", "numinlets": 1, "numoutlets": 1, "outlettype": [""], "patching_rect": [)" +
             std::to_string(15 * (i % 60)) + ".0, " + std::to_string(25 * (i / 60)) +
             R"(.0, 70.0, 22.0], "fontname": "Arial", "fontsize": 12.0, "text": ")" + boxText(i) + "\"}}";
    s += R"(], "lines": [)";
    bool first = true;
    for (int i = 1; i < boxes; ++i) {
        for (int to : {i + 1, i + 2}) {
            if (to > boxes || (to == i + 2 && i % 2))
                continue;
            s += (first ? "" : ", ") + std::string(R"({"patchline": {"destination": ["obj-)") + std::to_string(to) +
                 R"(", 0], "source": ["obj-)" + std::to_string(i) + R"(", 0]}})";
            first = false;
        }
    }
    return s + "]}}";
}

} // namespace zovbench

#endif

/* Reading what the code under test posted to the console sink. */
#ifndef ZOV_TESTS_TESTCONSOLE_H
#define ZOV_TESTS_TESTCONSOLE_H

#include <ostream>
#include <string>
#include <vector>

#include "kernel/consolesink.h"

namespace zovtest {

/* A posted line as the tests compare it: its kind and its text. */
struct Line {
    long kind;
    std::string text;
    bool operator==(const Line &) const = default;
};

inline void PrintTo(const Line &line, std::ostream *out)
{
    *out << "{" << line.kind << ", \"" << line.text << "\"}";
}

/* The lines posted since the last call, taken out of the sink. */
inline std::vector<Line> consoleLines()
{
    std::vector<Line> lines;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        lines.push_back({line.kind, line.text});
    return lines;
}

/* Their texts only. */
inline std::vector<std::string> consoleTexts()
{
    std::vector<std::string> texts;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        texts.push_back(line.text);
    return texts;
}

} // namespace zovtest

#endif

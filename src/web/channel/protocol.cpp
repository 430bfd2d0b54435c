/* The web host's messages (protocol.h). */
#include "web/channel/protocol.h"

#include "web/channel/valuecodec.h"

namespace zov::web {
namespace {

// Turns messages into frames and back. A frame opens with eight bytes, the kind and then the
// browser id, each lowest byte first, and the encoded argument list fills the rest. The arg
// readers look at a slot's type before its value, so a wrong type gives a fallback. The remaining
// functions number requests and check names against fixed ASCII sets.
void protocolPutU32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t protocolGetU32(const std::string &in, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return v;
}

} // namespace

std::string encodeMessage(const WebMessage &message)
{
    std::string out;
    protocolPutU32(out, static_cast<uint32_t>(message.kind));
    protocolPutU32(out, message.browser);
    // Missing arguments travel as an empty list, because decodeMessage needs a list after the
    // header.
    encodeList(message.args ? *message.args : CefListValue(), out);
    return out;
}

bool decodeMessage(const std::string &frame, WebMessage &message)
{
    if (frame.size() < 8)
        return false;
    // The kind is not checked against the enum, and message is already changed when a later step
    // returns false.
    message.kind = static_cast<HostMessage>(protocolGetU32(frame, 0));
    message.browser = protocolGetU32(frame, 4);
    // Must start at zero, since decodeList adds to it.
    std::size_t used = 0;
    message.args = decodeList(reinterpret_cast<const uint8_t *>(frame.data()) + 8, frame.size() - 8, &used);
    return message.args && used == frame.size() - 8;
}

int32_t argInt(const CefListValue &args, std::size_t index, int32_t fallback)
{
    return args.GetType(index) == VTYPE_INT ? args.GetInt(index) : fallback;
}

double argDouble(const CefListValue &args, std::size_t index, double fallback)
{
    if (args.GetType(index) == VTYPE_DOUBLE)
        return args.GetDouble(index);
    // Whole numbers may come as ints, so an int 3 reads as 3.0; argInt makes no such allowance for
    // doubles.
    if (args.GetType(index) == VTYPE_INT)
        return args.GetInt(index);
    return fallback;
}

bool argBool(const CefListValue &args, std::size_t index, bool fallback)
{
    return args.GetType(index) == VTYPE_BOOL ? args.GetBool(index) : fallback;
}

std::string argString(const CefListValue &args, std::size_t index)
{
    return args.GetType(index) == VTYPE_STRING ? args.GetString(index) : std::string();
}

namespace {

constexpr std::size_t kMaxNameLength = 64;

bool asciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

} // namespace

int32_t nextMessageId(int32_t &counter)
{
    const int32_t id = counter;
    // Wraps before the increment, as signed overflow is undefined: after 2147483647 comes 0.
    counter = counter == INT32_MAX ? 0 : counter + 1;
    return id;
}

bool validApplicationName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char c : name)
        if (!asciiLetterOrDigit(c) && c != '.' && c != '_' && c != '-' && c != '/')
            return false;
    return true;
}

bool validScriptName(const std::string &name)
{
    if (name.empty() || name.size() > kMaxNameLength || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (!asciiLetterOrDigit(c) && c != '_' && c != '$')
            return false;
    return true;
}

} // namespace zov::web

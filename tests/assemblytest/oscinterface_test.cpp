/* The OSC interface's bytes both ways, checked against the toolkit's OSC module as an
   independent peer over loopback UDP, the type-tag rule, routing and random datagrams. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "oscinterface.h"

#include <juce_osc/juce_osc.h>

#include <QHostAddress>
#include <QSignalSpy>
#include <QUdpSocket>

#include <condition_variable>
#include <mutex>
#include <random>

namespace ruvotest {
namespace {

using Emitted = std::vector<std::pair<QString, float>>;

// The datagrams are handed over by direct calls on this thread, so the list is complete when the
// loop ends. The connection is cut before returning because its lambda refers to the local list.
Emitted emittedFor(OscInterface &osc, const std::vector<QByteArray> &datagrams)
{
    Emitted emitted;
    auto connection = QObject::connect(&osc, &OscInterface::signal_EmitFloat,
                                       [&](QString address, float val) { emitted.emplace_back(address, val); });
    for (const QByteArray &datagram : datagrams)
        osc.receiveDatagram(datagram);
    QObject::disconnect(connection);
    return emitted;
}

// Appends one byte at a time, so zeros in the middle are kept.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray made;
    for (int v : values)
        made.append(static_cast<char>(v));
    return made;
}

// The address is ended by at least one zero and filled to a multiple of four. "/abc" therefore
// takes eight bytes and "/abcde" eight as well. An empty tag is sent as "/fsensors".
TEST(SensorOsc, SendsTheAddressPaddedTheTagAndTheIntegerBigEndian)
{
    struct Case {
        const char *tag;
        int value;
        QByteArray expected;
    };
    // The lengths are given because the literals hold zeros, at which a plain C string would end.
    // The value is in two's complement with the highest byte first: 300 is 00 00 01 2C and -2 is
    // FF FF FF FE.
    const Case cases[] = {
        {"/a", 1, QByteArray("/a\0\0,i\0\0\0\0\0\x01", 12)},
        {"/abc", 300, QByteArray("/abc\0\0\0\0,i\0\0\0\0\x01\x2c", 16)},
        {"/abcde", -2, QByteArray("/abcde\0\0,i\0\0\xff\xff\xff\xfe", 16)},
        {"", 7, QByteArray("/fsensors\0\0\0,i\0\0\0\0\0\x07", 20)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OscInterface::datagram(c.tag, c.value), c.expected) << c.tag;
}

// The tag is looked for from the end, so a value byte equal to a comma (2C) can be taken for it.
// 300 ends in 2C, has nothing after it and is still read. 11265 is 00 00 2C 01, where the comma is
// followed by 1, neither i nor f, so nothing is emitted.
TEST(SensorOsc, TheLastCommaWithAByteAfterItDecides)
{
    OscInterface osc;
    struct Case {
        const char *what;
        QByteArray datagram;
        Emitted expected;
    };
    // The last two cases have addresses that are not padded. The value expected there is what the
    // last four bytes hold, 9 and 4.
    const Case cases[] = {
        {"an integer", OscInterface::datagram("/a", -5), {{"/a", -5.0f}}},
        {"300 ends in a comma, which has no byte after it", OscInterface::datagram("/x", 300), {{"/x", 300.0f}}},
        {"11,265 holds a comma followed by 1", OscInterface::datagram("/x", 11265), {}},
        {"a float", QByteArray("/f\0\0,f\0\0\x3f\xc0\0\0", 12), {{"/f", 1.5f}}},
        {"a string tag", QByteArray("/s\0\0,s\0\0abc\0", 12), {}},
        {"no comma at all", QByteArray("/s\0\0\0\0\0\0\0\0\0\x01", 12), {}},
        {"shorter than eight bytes", QByteArray(",i\0\0\0\x01", 6), {}},
        {"the address stops at a comma", QByteArray("/ab,i\0\0\0\0\0\0\x09", 12), {{"/ab", 9.0f}}},
        {"the address may reach the end", bytes({'/', 'a', 'b', 'c', 'd', 'e', 'f', ',', 'i', 0, 0, 0, 0, 0, 0, 4}),
         {{"/abcdef", 4.0f}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(emittedFor(osc, {c.datagram}), c.expected) << c.what;
}

// An input takes part only if its tag matches and it is enabled. Input 3 has the tag but is not
// enabled, 2 has another tag, 7 is switched off again, 8 has no tag, and -1 is out of range. That
// leaves 1 and 6, served by number and not in the order they were set, the display before the
// source each time.
TEST(SensorOsc, RoutesATagToEveryEnabledInputInOrder)
{
    OscInterface osc;
    for (int k : {6, 1, 3, 7})
        osc.slotSetOSCAddressTags(k, "/fader");
    osc.slotSetOSCAddressTags(2, "/other");
    for (int k : {1, 2, 6, 7})
        osc.slotSetInputEnable(k, true);
    osc.slotSetInputEnable(7, false);
    osc.slotSetInputEnable(8, true);
    osc.slotSetOSCAddressTags(-1, "/fader");
    std::vector<std::string> order;
    QObject::connect(&osc, &OscInterface::signalSetOSCDisplayValue,
                     [&](int k, int v) { order.push_back("display " + std::to_string(k) + " " + std::to_string(v)); });
    QObject::connect(&osc, &OscInterface::signalSendOscMessageToSource,
                     [&](int k, int v) { order.push_back("source " + std::to_string(k) + " " + std::to_string(v)); });
    osc.slotDistributeReceivedMessage("/fader", 42);
    EXPECT_EQ(order, (std::vector<std::string>{"display 1 42", "source 1 42", "display 6 42", "source 6 42"}));
}

/* Collects what the toolkit's receiver hears, on its own thread. */
class PeerListener : public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback> {
public:
    // Called on the receiver's thread because of RealtimeCallback, while the test reads from its
    // own, hence the lock.
    void oscMessageReceived(const juce::OSCMessage &message) override
    {
        std::lock_guard<std::mutex> hold(lock);
        heard.push_back(message);
        arrived.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The condition is checked under the lock before and after each wake, so messages that
        // came before the wait count too. It returns false when the time runs out.
        return arrived.wait_for(hold, zovtest::GENEROUS, [&] { return heard.size() >= count; });
    }
    std::mutex lock; // guards heard
    std::condition_variable arrived;
    std::vector<juce::OSCMessage> heard;
};

TEST(SensorOsc, TheToolkitsReceiverReadsWhatItSends)
{
    juce::DatagramSocket socket(false);
    // Port 0 lets the system choose a free port, which is read back below for the sender.
    ASSERT_TRUE(socket.bindToPort(0, "127.0.0.1"));
    PeerListener listener;
    juce::OSCReceiver receiver;
    // Added before the receiver is connected, so the first message cannot be missed. The listener
    // is declared before the receiver and so outlives it.
    receiver.addListener(&listener);
    ASSERT_TRUE(receiver.connectToSocket(socket));

    OscInterface osc;
    osc.slotSetOutputIPAddress("127.0.0.1");
    osc.slotSetOutputPort(socket.getBoundPort());
    const std::vector<std::pair<QString, int>> sent = {{"/a", 1}, {"/abcd", -300}, {"/insole/left/3", 262143}, {"", 0}};
    for (const auto &[tag, value] : sent)
        osc.slotWriteDatagram(tag, value);
    ASSERT_TRUE(listener.waitFor(sent.size()));
    // Stops the deliveries before the messages are compared.
    receiver.disconnect();
    std::lock_guard<std::mutex> hold(listener.lock);
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto &message = listener.heard[i];
        // The empty tag arrives under the default address.
        const QString address = sent[i].first.isEmpty() ? "/fsensors" : sent[i].first;
        EXPECT_EQ(message.getAddressPattern().toString().toStdString(), address.toStdString());
        ASSERT_EQ(message.size(), 1);
        ASSERT_TRUE(message[0].isInt32());
        EXPECT_EQ(message[0].getInt32(), sent[i].second);
    }
}

TEST(SensorOsc, ReadsWhatTheToolkitsSenderSends)
{
    OscInterface osc;
    osc.slotSetOutputIPAddress("127.0.0.1");
    // Port 0 again takes any free port; a bound port other than 0 shows that the binding worked.
    osc.slotSetInputPort(0);
    ASSERT_NE(osc.boundPort(), 0);
    Emitted emitted;
    QObject::connect(&osc, &OscInterface::signal_EmitFloat,
                     [&](QString address, float val) { emitted.emplace_back(address, val); });
    juce::OSCSender sender;
    ASSERT_TRUE(sender.connect("127.0.0.1", osc.boundPort()));
    ASSERT_TRUE(sender.send(juce::OSCMessage("/glove/3", 300)));
    // This one and the text are expected to give nothing. They are sent before the last float, so
    // its arrival shows that they were read and passed over.
    ASSERT_TRUE(sender.send(juce::OSCMessage("/glove/4", 11265)));
    ASSERT_TRUE(sender.send(juce::OSCMessage("/glove/text", juce::String("abc"))));
    ASSERT_TRUE(sender.send(juce::OSCMessage("/glove/5", -0.25f)));
    ASSERT_TRUE(eventuallyWithEvents([&] { return emitted.size() >= 2; }));
    EXPECT_EQ(emitted, (Emitted{{"/glove/3", 300.0f}, {"/glove/5", -0.25f}}));
}

// Feeds each datagram in directly and every third one over loopback as well, so both ways in meet
// empty, short and very large input.
TEST(SensorOscFuzz, RandomDatagramsOverLoopbackAndDirect)
{
    std::mt19937 rng(sensorSeed(121));
    OscInterface osc;
    osc.slotSetOutputIPAddress("127.0.0.1");
    osc.slotSetInputPort(0);
    int emitted = 0;
    QObject::connect(&osc, &OscInterface::signal_EmitFloat, [&](QString, float) { ++emitted; });
    QUdpSocket sender;
    // The characters the decoder looks for, with a zero in the middle. Taking sizeof less one
    // keeps that zero and drops the literal's own end, leaving seven to choose from.
    const char alphabet[] = ",if/\0ab";
    int sent = 0;
    for (int round = 0; round < 300; ++round) {
        int size = static_cast<int>(rng() % 64);
        if (round % 50 == 0)
            size = static_cast<int>(rng() % 65508);
        // 65507 bytes is the largest UDP payload over IPv4, 65535 less 20 and 8 bytes of headers.
        if (round == 1)
            size = 65507;
        QByteArray datagram(size, '\0');
        for (auto &b : datagram)
            b = rng() % 2 ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
        osc.receiveDatagram(datagram);
        // Counted only when the system took the whole datagram.
        if (round % 3 == 0 && sender.writeDatagram(datagram, QHostAddress::LocalHost, osc.boundPort()) == datagram.size())
            ++sent;
    }
    // A final, well-formed datagram shows the loopback ones were all read past.
    const int before = emitted;
    sender.writeDatagram(OscInterface::datagram("/end", 5), QHostAddress::LocalHost, osc.boundPort());
    // Random datagrams still on their way may raise the count as well, so the address has to be
    // the final one too.
    ASSERT_TRUE(eventuallyWithEvents([&] { return emitted > before && osc.getAddress() == "/end"; }));
    EXPECT_GT(sent, 0);
}

} // namespace
} // namespace ruvotest

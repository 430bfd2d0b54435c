#include "oscinterface.h"

#include <QHostAddress>
#include <QtEndian>

#include <cstring>

namespace {

// The address a value goes to when none is given: nine bytes, padded like any other.
const char defaultAddress[] = "/fsensors";

bool validInput(int inputNum) { return inputNum >= 0 && inputNum < OscInterface::inputCount; }

} // namespace

OscInterface::OscInterface(QObject *parent) : QObject(parent)
{
    connect(&socket, &QUdpSocket::readyRead, this, &OscInterface::slotReadPendingDatagrams);
}

QByteArray OscInterface::datagram(const QString &tag, int val)
{
    QByteArray bytes = tag.isEmpty() ? QByteArray(defaultAddress) : tag.toUtf8();
    // An address always ends in at least one zero byte, up to the next multiple of four.
    bytes.append(4 - bytes.size() % 4, '\0');
    bytes.append(",i\0\0", 4);
    char value[4];
    qToBigEndian(static_cast<qint32>(val), value);
    bytes.append(value, 4);
    return bytes;
}

void OscInterface::slotWriteDatagram(QString tag, int val)
{
    socket.writeDatagram(datagram(tag, val), QHostAddress(ipAddress), static_cast<quint16>(outputPort));
}

void OscInterface::slotReadPendingDatagrams()
{
    while (socket.hasPendingDatagrams()) {
        const qint64 size = socket.pendingDatagramSize();
        QByteArray bytes(static_cast<int>(size < 0 ? 0 : size), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = socket.readDatagram(bytes.data(), bytes.size(), &sender, &senderPort);
        if (read < 0)
            break;
        bytes.truncate(static_cast<int>(read));
        receiveDatagram(bytes);
    }
}

void OscInterface::receiveDatagram(const QByteArray &bytes)
{
    // The value is read from the last four bytes and the smallest message is eight long.
    if (bytes.size() < 8)
        return;
    if (!bytes.contains(',')) {
        typeTag.clear();
    } else {
        // The last comma that has a byte after it decides, as the rule has always read; a
        // value whose bytes hold a comma can therefore decide it.
        for (int i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] != ',')
                continue;
            const char next = bytes[i + 1];
            typeTag = next == 'i' || next == 'f' ? QString(QChar(next)) : QString();
        }
    }
    address.clear();
    if (typeTag.isEmpty())
        return;
    int end = 0;
    while (end < bytes.size() && bytes[end] != '\0' && bytes[end] != ',')
        ++end;
    address = QString::fromUtf8(bytes.constData(), end);

    const char *last = bytes.constData() + bytes.size() - 4;
    for (int i = 0; i < 4; ++i)
        valueBytes[static_cast<size_t>(i)] = last[3 - i];
    const quint32 bits = qFromBigEndian<quint32>(last);
    float value;
    if (typeTag == "i") {
        value = static_cast<float>(static_cast<qint32>(bits));
    } else {
        static_assert(sizeof(float) == sizeof(bits));
        std::memcpy(&value, &bits, sizeof value);
    }
    emit signal_EmitFloat(address, value);
}

void OscInterface::slotDistributeReceivedMessage(QString tag, int val)
{
    for (int k = 0; k < inputCount; ++k) {
        if (inputAddressTags[static_cast<size_t>(k)] == tag && inputEnabled[static_cast<size_t>(k)]) {
            emit signalSetOSCDisplayValue(k, val);
            emit signalSendOscMessageToSource(k, val);
        }
    }
}

void OscInterface::slotSetInputEnable(int inputNum, bool enabled)
{
    if (validInput(inputNum))
        inputEnabled[static_cast<size_t>(inputNum)] = enabled;
}

void OscInterface::slotSetOSCAddressTags(int inputNum, QString tag)
{
    if (validInput(inputNum))
        inputAddressTags[static_cast<size_t>(inputNum)] = tag;
}

void OscInterface::slotSetOutputPort(int port) { outputPort = port; }

void OscInterface::slotSetOutputIPAddress(QString ipString) { ipAddress = ipString; }

void OscInterface::slotSetInputPort(int port)
{
    socket.close();
    inputPort = port;
    socket.bind(QHostAddress(ipAddress), static_cast<quint16>(inputPort));
}

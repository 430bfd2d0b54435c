/* Open Sound Control over UDP: sends one 32-bit integer a message, receives messages that
   carry one integer or one float and hands on their value as a float, and routes values to
   eight numbered inputs by their address text. */
#ifndef RUVO_SENSORLIB_OSCINTERFACE_H
#define RUVO_SENSORLIB_OSCINTERFACE_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <array>

class OscInterface : public QObject {
    Q_OBJECT

public:
    static constexpr int inputCount = 8;

    explicit OscInterface(QObject *parent = nullptr);

    /* The datagram that sends the value to the address (the default address when empty). */
    static QByteArray datagram(const QString &tag, int val);
    /* Reads one datagram as slotReadPendingDatagrams does. */
    void receiveDatagram(const QByteArray &bytes);

    quint16 boundPort() const { return socket.localPort(); }
    const QString &getAddress() const { return address; }
    const QString &getTypeTag() const { return typeTag; }

signals:
    void signalSendOscMessageToSource(int sourceNum, int val);
    void signalSetOSCDisplayValue(int inputNum, int val);
    void signal_EmitFloat(QString address, float val);
    void signal_EmitInt(QString address, int val);

public slots:
    void slotReadPendingDatagrams();
    void slotWriteDatagram(QString tag, int val);
    void slotDistributeReceivedMessage(QString tag, int val);
    void slotSetInputEnable(int inputNum, bool enabled);
    void slotSetOSCAddressTags(int inputNum, QString tag);
    void slotSetOutputPort(int port);
    void slotSetInputPort(int port);
    void slotSetOutputIPAddress(QString ipString);

private:
    QUdpSocket socket;
    QString address;
    QString typeTag;
    std::array<char, 4> valueBytes{}; // the datagram's last four bytes, last first
    int inputPort = 9001;
    int outputPort = 9000;
    QString ipAddress = "127.0.0.1";
    std::array<bool, inputCount> inputEnabled{};
    std::array<QString, inputCount> inputAddressTags;
};

#endif

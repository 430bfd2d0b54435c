/* The test log: for the serial number typed, which value ranges each component reached, built
   afresh from the widgets at each write and put in place of the earlier file in one step, so a
   failed write leaves the earlier log whole. Nothing is reported when the log cannot be written
   (no Logs folder, a name a file cannot hold): the test goes on. */
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTextStream>

namespace {

/* On Linux only "/" and NUL cannot stand in a file name; "." and ".." are refused too, as
   every name that does not name a plain file in the Logs folder. */
bool storableSerial(const QString &serial)
{
    return !serial.contains('/') && !serial.contains(QChar(0)) && serial != "." && serial != "..";
}

void appendRanges(QString &entry, const Ruvo_4417_Component *widget)
{
    const auto &ranges = widget->getRanges();
    for (size_t i = 0; i < ranges.size(); ++i)
        entry += QString("\r\nRange %1: %2").arg(i).arg(static_cast<double>(ranges[i].hit));
}

} // namespace

void MainWindow::slot_OutputLog()
{
    const QString serial = ui->serialNumber->text();
    logLines.clear();
    logLines << "Tarvel Instruments";
    logLines << QString("\r\n\r\nRUVO\t#%1\t%2").arg(serial, QDateTime::currentDateTime().toString(Qt::TextDate));
    for (int n = 0; n <= 43; ++n) {
        QString entry;
        if (n <= 8) {
            entry = QString("\r\n\r\n---------------- FADER: %1 (Component %2) ----------------").arg(n).arg(n);
            appendRanges(entry, faders[n]);
        } else if (n <= 39) {
            entry = QString("\r\n\r\n---------------- BUTTON: %1 (Component %2) ----------------").arg(n - 9).arg(n);
            if (n == 39)
                entry += "\r\n NOT TESTED (Power Button)";
            else
                appendRanges(entry, buttons[n - 9]);
        } else {
            entry = QString("\r\n\r\n---------------- ROTARY: %1 (Component %2) ----------------").arg(n - 40).arg(n);
            appendRanges(entry, rotaries[n - 40]);
        }
        logLines << entry;
    }

    if (!storableSerial(serial))
        return;
    QSaveFile file(services.programFolder + "/Logs/RUVO_" + serial + ".txt");
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    for (const QString &line : logLines)
        out << line << '\n';
    out.flush();
    file.commit();
}

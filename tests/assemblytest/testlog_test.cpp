/* The test log's bytes, where it goes and when it is not written. */
#include "assemblytesting.h"

#include <QDateTime>
#include <QDirIterator>

namespace ruvotest {
namespace {

// Checks the bytes the window writes as its test log, the file they go to and the cases in which
// nothing may be written. A test builds a window with its own folder, sets a serial, sends
// messages where results matter and has the log written by the button or the slot. It then reads
// the file back unchanged and compares its entries, or lists the folder before and after. A file
// that cannot be opened reads as empty, so tests that compare a log with an earlier one first make
// sure that it holds something.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/* The text between the line feeds that end entries: the bare ones, not those of a \r\n. */
QList<QByteArray> entriesOf(const QByteArray &log)
{
    // Begins with one empty entry so that last() is valid from the start. A log with n bare line
    // feeds gives n + 1 entries: "A\n\r\nB\n" becomes "A", "\r\nB" and an empty one.
    QList<QByteArray> entries{QByteArray()};
    for (int i = 0; i < log.size(); ++i) {
        // The check for 0 comes first because there is no byte before the first one to look at.
        if (log[i] == '\n' && (i == 0 || log[i - 1] != '\r'))
            entries.append(QByteArray());
        else
            entries.last().append(log[i]);
    }
    return entries;
}

QStringList filesUnder(const QString &folder)
{
    QStringList found;
    // Hidden files are listed too, so a leftover with a leading dot would show up in a comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Cutting off the folder's path leaves names that begin with a slash, such as
    // /Logs/RUVO_S1.txt.
    while (it.hasNext())
        found << it.next().mid(folder.size());
    // A directory is listed in no fixed order; sorting makes two listings comparable.
    found.sort();
    return found;
}

// Takes one character for each range: "10" gives "\r\nRange 0: 1\r\nRange 1: 0". The line break
// stands before each line, so nothing follows the last.
QByteArray rangeLines(const char *hits)
{
    QByteArray lines;
    for (int i = 0; hits[i]; ++i)
        lines += "\r\nRange " + QByteArray::number(i) + ": " + hits[i];
    return lines;
}

TEST(TestLog, HasItsBytesAndFortySixLineFeeds)
{
    WindowUnderTest t;
    t.setSerial("X-17");
    t.plugIn();
    t.send(passingMessages(0));
    // The lowest and the highest value alone, so just the first and the last of the 13 ranges of
    // fader 1 are marked.
    t.send({controller(2, 0), controller(2, 127)});
    // The text has whole seconds and the second may change during the click, so the log may carry
    // either of the two times taken around it.
    const QString before = QDateTime::currentDateTime().toString(Qt::TextDate);
    QTest::mouseClick(t.form<QToolButton>("log"), Qt::LeftButton);
    const QString after = QDateTime::currentDateTime().toString(Qt::TextDate);
    const QByteArray log = readAll(t.logPath("X-17"));
    ASSERT_FALSE(log.isEmpty());
    // A doubled \r would mean that the line ends were translated once more on writing, as text
    // mode does on Windows.
    EXPECT_FALSE(log.contains("\r\r"));
    const QList<QByteArray> entries = entriesOf(log);
    // The heading, the line with serial and time, 44 components and the empty end make 47, so
    // component n stands at entry n + 2: button 0 is component 9 and found at 11.
    ASSERT_EQ(entries.size(), 47); // 46 line feeds; the last is the empty text after the final one
    EXPECT_EQ(entries[0], "Tarvel Instruments");
    EXPECT_TRUE(entries[1] == "\r\n\r\nRUVO\t#X-17\t" + before.toLatin1() ||
                entries[1] == "\r\n\r\nRUVO\t#X-17\t" + after.toLatin1())
        << entries[1].toStdString();
    const QByteArray fader = "\r\n\r\n---------------- FADER: %1 (Component %1) ----------------";
    // replace() changes the array it is called on, so each line works on a copy. Both places take
    // the same number because the faders come first among the components.
    EXPECT_EQ(entries[2], QByteArray(fader).replace("%1", "0") + rangeLines("1111111111111"));
    EXPECT_EQ(entries[3], QByteArray(fader).replace("%1", "1") + rangeLines("1000000000001"));
    EXPECT_EQ(entries[4], QByteArray(fader).replace("%1", "2") + rangeLines("0000000000000"));
    EXPECT_EQ(entries[11], "\r\n\r\n---------------- BUTTON: 0 (Component 9) ----------------" + rangeLines("00"));
    EXPECT_EQ(entries[20], "\r\n\r\n---------------- BUTTON: 9 (Component 18) ----------------" + rangeLines("00"));
    EXPECT_EQ(entries[41], "\r\n\r\n---------------- BUTTON: 30 (Component 39) ----------------\r\n NOT TESTED (Power Button)");
    EXPECT_EQ(entries[42], "\r\n\r\n---------------- ROTARY: 0 (Component 40) ----------------" + rangeLines("0000000000000"));
    EXPECT_EQ(entries[45], "\r\n\r\n---------------- ROTARY: 3 (Component 43) ----------------" + rangeLines("0000000000000"));
    EXPECT_EQ(entries[46], "");
}

TEST(TestLog, SavingAgainReplacesAndAnotherSerialGivesAnotherFile)
{
    WindowUnderTest t;
    t.setSerial("S1");
    // Saved before any message was sent, so the later save under the same serial has different
    // results to put in its place.
    t.window->slot_OutputLog();
    t.plugIn();
    t.send(passingMessages(0));
    t.window->slot_OutputLog();
    EXPECT_TRUE(readAll(t.logPath("S1")).contains("FADER: 0 (Component 0) ----------------" + rangeLines("1111111111111")));
    t.setSerial("S2");
    t.window->slot_OutputLog();
    // The first serial was saved twice and still has one file. The filter drops the files the
    // folder holds outside Logs.
    EXPECT_EQ(filesUnder(t.folder.path()).filter("/Logs/"), (QStringList{"/Logs/RUVO_S1.txt", "/Logs/RUVO_S2.txt"}));
}

TEST(TestLog, AnEmptySerialIsStillWritten)
{
    WindowUnderTest t;
    t.window->slot_OutputLog();
    EXPECT_TRUE(readAll(t.logPath("")).contains("\r\n\r\nRUVO\t#\t"));
}

TEST(TestLog, NoLogsFolderWritesNothingAndTheTestGoesOn)
{
    WindowUnderTest t(false);
    t.setSerial("N1");
    const QStringList before = filesUnder(t.folder.path());
    t.window->slot_OutputLog();
    // Comparing the whole folder also shows that the log was not put somewhere else instead.
    EXPECT_EQ(filesUnder(t.folder.path()), before);
    EXPECT_FALSE(QDir(t.folder.path() + "/Logs").exists());
}

TEST(TestLog, SerialsAFileCannotBeNamedWriteNothingAndNothingOutsideLogs)
{
    WindowUnderTest t;
    // With this folder in place, "sub/x" names a file in a folder that exists, and
    // "sub/../../escape" leads out of Logs. Without it both would fail merely because the folder
    // is missing.
    QDir(t.folder.path()).mkdir("Logs/RUVO_sub");
    const QStringList before = filesUnder(t.folder.path());
    for (const QString &serial : {QString("sub/../../escape"), QString("sub/x"), QString("/etc/x"), QString("."),
                                  QString(".."), QString("a") + QChar(0) + "b", QString(10000, 'z')}) {
        t.setSerial(serial);
        t.window->slot_OutputLog();
    }
    EXPECT_EQ(filesUnder(t.folder.path()), before);
    // The listing above holds files only; counting the top entries also catches a new folder.
    EXPECT_EQ(QDir(t.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
}

TEST(TestLog, ControlBytesInTheSerialStayInsideLogs)
{
    WindowUnderTest t;
    // The literal is split because a hex escape takes in all hex digits that follow, and c is one:
    // "\x01c" would be a single character.
    const QString serial = QString("a\tb\x01") + "c";
    t.setSerial(serial);
    t.window->slot_OutputLog();
    const QStringList files = filesUnder(t.folder.path()).filter("/Logs/");
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(readAll(t.folder.path() + files[0]).startsWith("Tarvel Instruments\n"));
}

TEST(TestLog, AFailedWriteKeepsTheEarlierLog)
{
    WindowUnderTest t;
    t.setSerial("K1");
    t.window->slot_OutputLog();
    const QByteArray first = readAll(t.logPath("K1"));
    ASSERT_FALSE(first.isEmpty());
    // The folder can still be searched and its files read, but no file can be created in it.
    QFile::setPermissions(t.folder.path() + "/Logs", QFile::ReadOwner | QFile::ExeOwner);
    // Some users, such as root, may write in spite of the permissions; the write below would then
    // succeed and the test would say nothing.
    if (QFile(t.folder.path() + "/Logs/probe").open(QIODevice::WriteOnly))
        GTEST_SKIP() << "running as a user whom folder permissions do not stop";
    t.window->slot_OutputLog();
    EXPECT_EQ(readAll(t.logPath("K1")), first);
    // Gives back the right to write, without which the folder's contents could not be removed
    // afterwards.
    QFile::setPermissions(t.folder.path() + "/Logs", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace ruvotest

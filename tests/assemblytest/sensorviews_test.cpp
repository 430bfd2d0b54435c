/* The menu bar built from names, the OpenGL view's stored values and its painting, and the
   JSON preset file. */
#include "assemblytesting.h"
#include "sensortesting.h"

#include "jsonmanager.h"
#include "menubarmanager.h"
#include "openglengine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>

#include <random>

namespace ruvotest {
namespace {

// Checks the menu bar builder, the OpenGL view and the JSON preset manager through their public
// slots and getters. The menu tests compare action texts, gathered in bar or menu order by the
// helper here. The view tests first store values on a view that stays hidden, then read pixels
// back from one that is shown. The JSON tests share a fixture with its own temporary folder: they
// put text in a file, read it into the manager, change its maps, write it back and compare what is
// on disk.
QStringList titles(const QList<QAction *> &actions)
{
    QStringList made;
    for (auto *action : actions)
        made.append(action->text());
    return made;
}

TEST(SensorMenuBar, BuildsMenusSubmenusAndActionsByTitle)
{
    MenuBarManager bar;
    bar.slot_AddMenu("File");
    bar.slot_AddMenu("View");
    bar.slot_AddMenu("File");
    // Two menus are titled File by now. The submenu goes into the first match, so index 0 gets
    // Recent and index 2 stays empty.
    bar.slot_AddSubMenuToMenu("Recent", "File");
    // No menu is titled Edit, so this call and the one for Lost must leave no trace: the counts
    // stay at four menus and two actions.
    bar.slot_AddSubMenuToMenu("Nowhere", "Edit");
    bar.slot_AddActionToMenu("Open", "File");
    // A submenu is found by its title just as a top menu is.
    bar.slot_AddActionToMenu("Old.mid", "Recent");
    bar.slot_AddActionToMenu("Lost", "Edit");

    EXPECT_EQ(titles(bar.actions()), (QStringList{"File", "View", "File"}));
    // Creation order with the submenu in the same list: 0 File, 1 View, 2 File, 3 Recent.
    ASSERT_EQ(bar.getMenus().size(), 4);
    QMenu *firstFile = bar.getMenus()[0];
    EXPECT_EQ(titles(firstFile->actions()), (QStringList{"Recent", "Open"})) << "the first menu of a title gets them";
    EXPECT_TRUE(bar.getMenus()[2]->actions().isEmpty());
    EXPECT_EQ(titles(bar.getMenus()[3]->actions()), QStringList{"Old.mid"});
    ASSERT_EQ(bar.getActions().size(), 2);
    EXPECT_EQ(bar.getActions()[0]->objectName(), "Open");
    // As a child of its menu, the action is deleted by Qt together with that menu.
    EXPECT_EQ(bar.getActions()[0]->parent(), firstFile);
}

TEST(SensorMenuBar, FillsAnotherBarWhenGivenOne)
{
    // Declared before the manager, so it is destroyed after it and the pointer handed over stays
    // valid for the manager's whole life.
    QMenuBar target;
    MenuBarManager bar(&target);
    bar.slot_AddMenu("Sensors");
    EXPECT_EQ(titles(target.actions()), QStringList{"Sensors"});
    EXPECT_TRUE(bar.actions().isEmpty());
}

TEST(SensorOpenGL, StoresItsValuesAndResizesWithTheStoredSize)
{
    OpenGLEngine view;
    view.slotRotateX(10);
    view.slotRotateY(-20);
    view.slotRotateZ(30);
    view.slotSetRes(4);
    view.slotZoom(5);
    EXPECT_EQ(view.getRotationX(), 10.0f);
    EXPECT_EQ(view.getRotationY(), -20.0f);
    EXPECT_EQ(view.getRotationZ(), 30.0f);
    EXPECT_EQ(view.getResolution(), 4.0f);
    // The zoom is stored negated: 5 goes in and -5 comes out. Small whole numbers are exact in
    // float, so plain equality is enough here.
    EXPECT_EQ(view.getZoom(), -5.0f);
    view.slotSetWidth(640);
    // Each setter touches one dimension; the height is still 0 until it is set as well.
    EXPECT_EQ(view.getViewportSize(), QSize(640, 0));
    view.slotSetHeight(480);
    EXPECT_EQ(view.getViewportSize(), QSize(640, 480));
    view.slot_SetWidthHeight(320, 200);
    EXPECT_EQ(view.getViewportSize(), QSize(320, 200));
    EXPECT_EQ(view.getWidth(), 320.0f);
    EXPECT_EQ(view.getHeight(), 200.0f);
    view.slotTriggerResize();
    EXPECT_EQ(view.getViewportSize(), QSize(320, 200));
    view.slotDraw(); // hidden: nothing to make current
}

TEST(SensorOpenGL, PaintsTheStoredSizeWhenShown)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display: the OpenGL widget gets no context here";
#if defined(__SANITIZE_ADDRESS__)
    // The suite's full-stack unwinding on every allocation deadlocks inside the unwinder while
    // the GL driver's compiler registers its code.
    GTEST_SKIP() << "not under the address sanitizer: its unwinder deadlocks in the GL driver";
#endif
    OpenGLEngine view;
    // The widget is larger than the 40 by 30 size stored below, which leaves part of the frame
    // outside the drawn rectangle to compare with.
    view.resize(100, 80);
    view.show();
    // The context comes into being while events are handled after show(), so the test has to turn
    // the event loop before it may draw or grab.
    ASSERT_TRUE(eventuallyWithEvents([&] { return view.isValid(); }));
    view.slot_SetWidthHeight(40, 30);
    view.slotDraw();
    const QImage frame = view.grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    // OpenGL counts rows from the bottom: the view's rectangle is at the image's bottom left.
    const QRgb inside = frame.pixel(5, frame.height() - 5);
    // With one pixel per unit the frame has 80 rows and the rectangle covers columns 0 to 39 of
    // rows 50 to 79. The inside sample at (5, 75) lies in it; (90, 5) is outside in both
    // directions.
    const QRgb outside = frame.pixel(90, 5);
    EXPECT_EQ(outside, qRgb(0, 0, 0));
    EXPECT_NE(inside, outside);
    view.slotRotateX(180);
    const QImage turned = view.grabFramebuffer();
    EXPECT_NE(turned.pixel(5, turned.height() - 5), inside) << "the rotation changes the frame";
}

class JsonFile : public ::testing::Test {
protected:
    QString path() const { return folder.filePath("presets.json"); }
    // Text that does not parse gives a null document and so an empty object; a missing or broken
    // file then fails a comparison with expected values instead of stopping the test.
    QJsonObject written() const { return QJsonDocument::fromJson(fileBytes(path())).object(); }
    QTemporaryDir folder;
};

TEST_F(JsonFile, ReadingWithoutPresetsAddsThePresetMapOfTheMoment)
{
    writeFile(path(), R"({"name": "glove", "size": 3})");
    JSONManager json(path());
    // The file has no presetMap, so the read copies the manager's current map into the document.
    // This entry is there in time; one inserted after the read stays out of the written file.
    json.getPresetMap().insert("soft", 1);
    json.slot_ReadJSON();
    EXPECT_EQ(json.documentMap().value("name").toString(), "glove");
    json.getPresetMap().insert("hard", 2); // after the read: not in the document
    json.slot_WriteJSON();
    const QJsonObject object = written();
    EXPECT_EQ(object.value("name").toString(), "glove");
    EXPECT_EQ(object.value("size").toInt(), 3);
    EXPECT_EQ(object.value("presetMap").toObject(), (QJsonObject{{"soft", 1}}));
    EXPECT_TRUE(fileBytes(path()).contains("\n    ")) << "written indented";
}

TEST_F(JsonFile, ReadsThePresetsAndWritesChangesShorterWithoutTrace)
{
    QByteArray longText = R"({"presetMap": {"a": {"gain": 2}, "b": [1, 2, 3]}, "padding": ")";
    // The padding makes the first text over 5000 bytes longer than the one written later, so a
    // write that did not shorten the file would leave a tail of it behind.
    longText += QByteArray(5000, 'p') + "\"}";
    writeFile(path(), longText);
    JSONManager json(path());
    json.slot_ReadJSON();
    EXPECT_EQ(json.getPresetMap().keys(), (QStringList{"a", "b"}));
    json.documentMap().remove("padding");
    // toMap() returns a copy, so removing a preset from it changes nothing in the document until
    // the map is inserted again.
    QVariantMap presets = json.getVariantFromJsonVariantMap("presetMap").toMap();
    presets.remove("b");
    json.documentMap().insert("presetMap", presets);
    json.slot_WriteJSON();
    const QByteArray after = fileBytes(path());
    // The word presetMap has a single p at a time, so a run of eleven can come only from the old
    // padding.
    EXPECT_FALSE(after.contains('p' + QByteArray(10, 'p')));
    EXPECT_EQ(written(), (QJsonObject{{"presetMap", QJsonObject{{"a", QJsonObject{{"gain", 2}}}}}}));
    // Bytes after the closing brace would make the parse fail and toJson() return nothing, so
    // equality shows that the file ends with the document.
    EXPECT_EQ(QJsonDocument::fromJson(after).toJson(), after) << "nothing left after the new text";
}

TEST_F(JsonFile, MissingNamesAndBadDocuments)
{
    JSONManager json(path());
    // A name that is not in the document gives -1, even before anything was read.
    EXPECT_EQ(json.getVariantFromJsonVariantMap("none"), QVariant(-1));
    struct Case {
        const char *what;
        QByteArray text;
        QStringList keys;
    };
    const Case cases[] = {
        {"empty", "", {"presetMap"}},
        {"not JSON", "{{{", {"presetMap"}},
        {"an array", "[1, 2]", {"presetMap"}},
        {"a preset map that is no object", R"({"presetMap": 5})", {"presetMap"}},
        {"deeper than the parser goes", QByteArray(2000, '[') + QByteArray(2000, ']'), {"presetMap"}},
    };
    for (const Case &c : cases) {
        writeFile(path(), c.text);
        JSONManager reader(path());
        // For text that yields no object, the read starts from an empty document and adds the
        // preset map, so presetMap is the one key left. In the case with the number 5 the key
        // comes from the file itself.
        reader.getPresetMap().insert("kept", 1);
        reader.slot_ReadJSON();
        EXPECT_EQ(reader.documentMap().keys(), c.keys) << c.what;
    }
    JSONManager reader(path());
    writeFile(path(), R"({"presetMap": 5})");
    reader.slot_ReadJSON();
    // The number 5 is no map, so the preset map ends up empty while the document keeps the 5 for
    // the write below.
    EXPECT_TRUE(reader.getPresetMap().isEmpty());
    reader.slot_WriteJSON();
    EXPECT_EQ(written(), (QJsonObject{{"presetMap", 5}})) << "a document is written back as it was read";
}

TEST_F(JsonFile, AFailedReadOrWriteChangesNothing)
{
    writeFile(path(), R"({"presetMap": {"x": 1}})");
    JSONManager json(path());
    json.slot_ReadJSON();
    // The folders on this path do not exist, so the file can be opened neither for reading nor for
    // writing.
    json.setFilePath(folder.filePath("no/such/folder/presets.json"));
    json.slot_ReadJSON();
    EXPECT_EQ(json.getPresetMap().keys(), QStringList{"x"}) << "a failed read keeps both maps";
    json.documentMap().insert("new", 1);
    json.slot_WriteJSON();
    EXPECT_FALSE(QFile::exists(folder.filePath("no/such/folder/presets.json")));

    // Here the folder exists and just the file is missing, unlike the path above.
    JSONManager missing(folder.filePath("made.json"));
    missing.slot_ReadJSON();
    EXPECT_TRUE(QFile::exists(folder.filePath("made.json"))) << "reading makes a missing file";
}

TEST_F(JsonFile, LargeFilesRoundTrip)
{
    QVariantMap presets;
    // 200000 texts of 200 letters are 40 million bytes before names and quotes, hence the size
    // limit below. The letter follows the index: 27 % 26 is 1, so preset27 holds the letter b.
    for (int i = 0; i < 200000; ++i)
        presets.insert(QString("preset%1").arg(i), QString(200, QChar('a' + i % 26)));
    JSONManager json(path());
    json.slot_ReadJSON();
    json.documentMap().insert("presetMap", presets);
    json.slot_WriteJSON();
    EXPECT_GT(QFileInfo(path()).size(), 40 * 1000 * 1000);
    // A second manager starts with nothing in memory, so what it holds must have come from the
    // disk.
    JSONManager reader(path());
    reader.slot_ReadJSON();
    EXPECT_EQ(reader.getPresetMap().size(), 200000);
    EXPECT_EQ(reader.getPresetMap().value("preset27").toString(), QString(200, 'b'));
}

} // namespace
} // namespace ruvotest

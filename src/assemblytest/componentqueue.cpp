/* The component test queue: the 44 widgets, where each sits and how it is wired, and the walk
   through them by number. currentComponent is the queue: 0 at each start, then one up per pass
   or skip, with two jumps: 18 is skipped by itself unless the build is the KESTRA variant, and
   39 (the power button) is never tested. Component 43 ends the test with the log and a box. */
#include "mainwindow.h"

#include <QDebug>
#include <QMessageBox>

namespace {
// These two result codes must equal the constants of the same names in ruvo_4417_component.cpp,
// since the widgets send them as plain ints.
constexpr int resultPassed = 1;
constexpr int resultSkipped = 2;
constexpr int variantButton = 18;
constexpr int lastButton = 38;
constexpr int powerButton = 39;
constexpr int firstRotary = 40;
constexpr int lastComponent = 43;
constexpr int completeDelayMs = 500;
} // namespace

// Builds faders first, then rotaries, then buttons, because the later groups take their positions
// from the faders. The audio engine must already exist, as each widget's sounds are connected to
// it here.
void MainWindow::createComponents()
{
    // signal_DistributeMIDI is emitted on the MIDI thread, so Qt's automatic connection queues it
    // to the widget. The other connections stay on the GUI thread and are direct calls: a result
    // is processed in full before the widget's emit returns.
    auto wire = [this](Ruvo_4417_Component *widget) {
        connect(this, &MainWindow::signal_DistributeMIDI, widget, &Ruvo_4417_Component::slot_ReceiveMIDI);
        connect(widget, &Ruvo_4417_Component::signal_ComponentResult, this, &MainWindow::slot_ProcessComponentResult);
        connect(this, &MainWindow::signal_QueueComponent, widget, &Ruvo_4417_Component::slot_QueueComponent);
        connect(this, &MainWindow::signal_SkipComponent, widget, &Ruvo_4417_Component::slot_Skip);
        connect(this, &MainWindow::signal_Init, widget, &Ruvo_4417_Component::slot_Init);
        connect(widget, &Ruvo_4417_Component::signal_Click, audioEngine.get(), &AudioEngine::slot_Click);
        connect(widget, &Ruvo_4417_Component::signal_Beep, audioEngine.get(), &AudioEngine::slot_Beep);
    };

    for (int n = 0; n < 9; ++n) {
        faders[n] = new Ruvo_4417_Fader(this, n);
        const int w = faders[n]->width();
        // The ninth fader stands apart from the evenly spaced eight. With a width of 50, fader 7
        // sits at x = 680 and fader 8 at x = 925.
        faders[n]->move(n < 8 ? 120 + n * (w + 30) : 8 * (w - 1) + 533, 200);
        faders[n]->show();
        wire(faders[n]);
    }
    for (int n = firstRotary; n <= lastComponent; ++n) {
        Ruvo_4417_Rotary *rotary = rotaries[n - firstRotary] = new Ruvo_4417_Rotary(this, n);
        // Rotaries 40 to 43 stand above faders 0, 2, 4 and 6.
        rotary->move(faders[2 * (n - firstRotary)]->x() + 10, 10);
        rotary->show();
        wire(rotary);
    }
    const QPoint fader7 = faders[7]->pos();
    // Buttons 18 and 39 are created and wired like the rest and merely hidden below, so the index
    // n - 9 holds for the whole array.
    for (int n = 9; n <= powerButton; ++n) {
        Ruvo_4417_Button *button = buttons[n - 9] = new Ruvo_4417_Button(this, n);
        if (n <= 17)
            button->move(faders[n - 9]->x(), 150);
        else if (n == variantButton)
            button->move(30, 210);
        else if (n <= 21)
            button->move(30, 60 * n - 870);
        else if (n == 22)
            button->move(fader7.x() + 126, 150);
        else if (n <= 34)
            button->move(fader7.x() + (n % 2 ? 90 : 165), fader7.y() + 24 * (n - (n % 2 ? 23 : 24)));
        else if (n == 35)
            button->move(876, 15);
        else if (n == 36)
            button->move(876, 85);
        else if (n == 37)
            button->move(840, 50);
        else if (n == 38)
            button->move(915, 50);
        button->setVisible(n != powerButton && (n != variantButton || kestraVariant));
        wire(button);
    }
}

// The reset must come before the queue signal: it returns each widget to idle, and would dim
// component 0 again if it came second.
void MainWindow::slot_Init()
{
    emit signal_Init();
    currentComponent = 0;
    emit signal_QueueComponent(currentComponent);
}

void MainWindow::slot_RestartTest()
{
    slot_Init();
}

// Moves nothing itself. The widget with this number turns green and reports a skip, and
// slot_ProcessComponentResult then advances the queue.
void MainWindow::slot_SkipCurrentSensorPressed()
{
    emit signal_SkipComponent(currentComponent);
}

void MainWindow::slot_ProcessComponentResult(int componentNum, int result)
{
    qDebug() << "Component num" << componentNum;
    if (result != resultPassed && result != resultSkipped)
        return;
    if (result == resultPassed)
        emit signal_Ding();
    // Sets 40 outright, because advanceFrom would step from 38 to 39, which is not tested.
    if (componentNum == lastButton) {
        currentComponent = firstRotary;
        emit signal_QueueComponent(currentComponent);
    } else if (componentNum == lastComponent) {
        qDebug() << "TEST COMPLETE";
        slot_OutputLog();
        // A passing widget turns green only after its result signal returns. Opening the box here
        // would hold that up, and a restart from the box would then be followed by component 43
        // turning green. The delay lets the call finish first.
        QTimer::singleShot(completeDelayMs, this, &MainWindow::slot_TestComplete);
    } else {
        advanceFrom(componentNum);
    }
}

// Expects componentNum to be the current component: it only uses it to spot the step from 17 to
// 18, and otherwise counts up from currentComponent.
void MainWindow::advanceFrom(int componentNum)
{
    if (!kestraVariant && componentNum == variantButton - 1) {
        // currentComponent must be 18 before the emit, which comes straight back here: widget 18
        // reports a skip, slot_ProcessComponentResult calls advanceFrom(18), and that raises 18 to
        // 19 and queues 19. Nothing may be queued after the emit, hence the return.
        currentComponent = variantButton;
        emit signal_SkipComponent(currentComponent);
        return;
    }
    ++currentComponent;
    emit signal_QueueComponent(currentComponent);
}

// A message box given no buttons shows OK, whose result code is not 0, so confirming it starts a
// new run.
void MainWindow::slot_TestComplete()
{
    QMessageBox box;
    box.setText(tr("Test Complete."));
    if (box.exec() != 0)
        slot_Init();
}

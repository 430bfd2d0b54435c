/* The widget of a button (components 9 to 39): its note on any channel, or for component 18
   any note on channel 2; reached once pressed fully (velocity 127) and released (velocity 0). */
#ifndef RUVO_RUVO_4417_BUTTON_H
#define RUVO_RUVO_4417_BUTTON_H

#include "ruvo_4417_component.h"

#include <memory>

namespace Ui {
class Ruvo_4417_Button;
}

class Ruvo_4417_Button : public Ruvo_4417_Component {
    Q_OBJECT

public:
    Ruvo_4417_Button(QWidget *parent, int componentNum);
    ~Ruvo_4417_Button() override;

protected:
    std::vector<ComponentRange> initialRanges() const override;
    bool accepts(const juce::MidiMessage &message) const override;

private:
    std::unique_ptr<Ui::Ruvo_4417_Button> ui;
};

#endif

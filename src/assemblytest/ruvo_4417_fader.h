/* The widget of a fader (components 0 to 8): controller n + 1, 13 ranges over its travel, the
   value shown on a vertical slider. */
#ifndef RUVO_RUVO_4417_FADER_H
#define RUVO_RUVO_4417_FADER_H

#include "ruvo_4417_component.h"

#include <memory>

namespace Ui {
class Ruvo_4417_Fader;
}

class Ruvo_4417_Fader : public Ruvo_4417_Component {
    Q_OBJECT

public:
    Ruvo_4417_Fader(QWidget *parent, int componentNum);
    ~Ruvo_4417_Fader() override;

protected:
    std::vector<ComponentRange> initialRanges() const override;
    bool accepts(const juce::MidiMessage &message) const override;
    void showValue(int value) override;

private:
    std::unique_ptr<Ui::Ruvo_4417_Fader> ui;
};

#endif

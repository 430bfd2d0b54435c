/* The widget of a rotary control (components 40 to 43): controller n - 30, 13 ranges over its
   travel, the value shown on a dial. */
#ifndef RUVO_RUVO_4417_ROTARY_H
#define RUVO_RUVO_4417_ROTARY_H

#include "ruvo_4417_component.h"

#include <memory>

namespace Ui {
class Ruvo_4417_Rotary;
}

class Ruvo_4417_Rotary : public Ruvo_4417_Component {
    Q_OBJECT

public:
    Ruvo_4417_Rotary(QWidget *parent, int componentNum);
    ~Ruvo_4417_Rotary() override;

protected:
    std::vector<ComponentRange> initialRanges() const override;
    bool accepts(const juce::MidiMessage &message) const override;
    void showValue(int value) override;

private:
    std::unique_ptr<Ui::Ruvo_4417_Rotary> ui;
};

#endif

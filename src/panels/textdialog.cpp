/*
 * Asks the user for one line of text in a modal JUCE alert and hands the answer back as a C string
 * in a newly allocated block. The first entry point only adds the check whether dialogs may show
 * and narrows the result to a short.
 */
#include "panels/textdialog.h"

#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/memory.h"
#include "object/translationlookup.h"
#include "panels/filedialogpanels.h"

extern "C" {

short jdialog_showtext(const char *message, const char *defaulttext, long ignored, char **text)
{
    if (!zov::panels::dialogMayShow("jdialog_showtext"))
        return 0;
    return cocoa_utils_textdialog(message, defaulttext, ignored, text) ? 1 : 0;
}

long cocoa_utils_textdialog(const char *message, const char *defaulttext, long, char **text)
{
    juce::AlertWindow alert(juce::String::fromUTF8(message ? message : ""), {}, juce::MessageBoxIconType::NoIcon);
    alert.addTextEditor("text", juce::String::fromUTF8(defaulttext ? defaulttext : ""));
    juce::TextEditor *field = alert.getTextEditor("text");
    field->setSelectAllWhenFocused(true);
    field->setSize(200, 24);
    alert.addButton(juce::String::fromUTF8(str_tr("OK")), 1, juce::KeyPress(juce::KeyPress::returnKey));
    alert.addButton(juce::String::fromUTF8(str_tr("Cancel")), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (alert.runModalLoop() != 1)
        return 0;
    const juce::String entered = field->getText();
    const size_t bytes = entered.getNumBytesAsUTF8();
    // The byte count leaves out the terminating null, so "abc" puts 3 bytes into a zero-filled
    // block of 4.
    auto *copy = static_cast<char *>(sysmem_newptrclear(static_cast<long>(bytes + 1)));
    if (!copy)
        return 0;
    std::memcpy(copy, entered.toRawUTF8(), bytes);
    // Without a receiver the copy is freed here, and the answer still counts as OK.
    if (text)
        *text = copy;
    else
        sysmem_freeptr(copy);
    return 1;
}

} // extern "C"

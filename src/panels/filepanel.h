/* The file panels on Linux: the toolkit's file browser in a modal dialog window, in three
   modes. Open shows the files whose names end in one of the offered suffixes (letter case
   ignored; symlinks are followed); save offers a combo box of the type names when there are
   two or more, adds the chosen type's first suffix unless the name already ends in one of its
   suffixes, and asks before overwriting; folder shows folders only and can make new ones.
   In the open panel a package (a folder named ".zvo" or ".app") is a file: shown only when
   its name matches an offered suffix, and chosen, not entered. Every panel opens with the
   keyboard in its file-name field. When device files are offered,
   a "Show Package Contents" check box turns packages back into folders. */
#ifndef ZOV_PANELS_FILEPANEL_H
#define ZOV_PANELS_FILEPANEL_H

#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::panels {

/* several: files and folders, as many as are selected, no type filter. */
enum class PanelMode { open, save, folder, several };

/* One offered type: its code, the name shown and its suffixes (".txt"). */
struct PanelType {
    uint32_t type = 0;
    juce::String name;
    juce::StringArray suffixes;
};

struct PanelRequest {
    PanelMode mode = PanelMode::open;
    juce::String title;
    juce::File start;              // none: the user's home
    juce::String defaultName;      // save only
    std::vector<PanelType> types;  // empty: every file
    int selectedType = 0;          // save: the type offered first
    bool autoSuffix = true;        // save
};

/* What the user chose; chosen false when cancelled. */
struct PanelAnswer {
    bool chosen = false;
    juce::File file;
    uint32_t type = 0;
    juce::Array<juce::File> files; // several: every one chosen, in the browser's order
};

/* The content of the dialog window. */
class FilePanel : public juce::Component, private juce::FileBrowserListener, private juce::Timer {
public:
    /* Ends the panel with the file when it suits the mode; the browser calls it for a package. */
    void accept(const juce::File &file);
    /* Ends the several-items panel with the browser's selection (none: nothing happens). */
    void acceptSelection();

    explicit FilePanel(const PanelRequest &request);
    ~FilePanel() override;

    const PanelAnswer &answer() const { return answer_; }
    juce::FileBrowserComponent &browser() { return *browser_; }
    juce::ComboBox &typeBox() { return typeBox_; }
    juce::TextButton &okButton() { return ok_; }
    /* The open panel's "Show Package Contents" check box; hidden unless device files are offered. */
    juce::ToggleButton &packageContentsBox() { return packageContents_; }
    /* Whether packages are files now: read by the browser's listing thread too. */
    bool packagesAreFiles() const { return packagesAreFiles_.load(); }
    /* The name the save panel would write for the typed name and the chosen type. */
    juce::File fileToSave(const juce::File &typed) const;

    void resized() override;
    void visibilityChanged() override;

    /* The browser's file-name field (the toolkit keeps it private), or null. */
    juce::TextEditor *nameField() const;

private:
    /* The file-name field takes the keyboard focus, with its name selected, once the panel's
       window can give it (a window manager focuses the window some time after it shows). */
    void timerCallback() override;
    /* Return in the save panel's name field: a typed path to a folder goes there, any other
       name (a full path too) is saved at once. */
    void saveTypedName();
    void selectionChanged() override {}
    void fileClicked(const juce::File &, const juce::MouseEvent &) override {}
    void fileDoubleClicked(const juce::File &file) override;
    void browserRootChanged(const juce::File &) override {}

    void finish(bool chosen);
    void makeNewFolder();
    uint32_t chosenType() const;

    PanelRequest request_;
    PanelAnswer answer_;
    std::atomic<bool> packagesAreFiles_{false};
    std::unique_ptr<juce::FileFilter> filter_;
    std::unique_ptr<juce::FileBrowserComponent> browser_;
    juce::ComboBox typeBox_;
    juce::TextButton ok_, cancel_, newFolder_;
    juce::ToggleButton packageContents_{"Show Package Contents"};
};

/* Shows the panel in a modal dialog window until the user ends it. Main thread only. */
PanelAnswer runFilePanel(const PanelRequest &request);

} // namespace zov::panels

#endif

/* The toolkit's own file browser, not the desktop's dialog: the desktop one runs an outside
   helper that moves the process's working folder and sets environment variables while other
   threads may read them, trims blanks off the chosen name, and cannot be driven by tests. */

#include "panels/filepanel.h"

#include "files/fileentry.h"
#include "time/scheduler.h"

namespace zov::panels {

namespace {

bool isPackage(const juce::File &file)
{
    return zov::files::isPackageName(file.getFileName().toStdString()) && file.isDirectory();
}

/* Files whose names end in one of the suffixes, letter case ignored. Folders can be chosen
   in the folder panel; in the open panel only a package that is a file now and matches.
   Asked on the browser's listing thread too, so it reads the panel's flag atomically. */
class SuffixFilter : public juce::FileFilter {
public:
    SuffixFilter(juce::StringArray suffixes, const std::atomic<bool> *packagesAreFiles)
        : juce::FileFilter("types"), suffixes_(std::move(suffixes)), packagesAreFiles_(packagesAreFiles)
    {
    }

    bool isFileSuitable(const juce::File &file) const override
    {
        if (suffixes_.isEmpty())
            return true;
        const juce::String name = file.getFileName();
        for (const juce::String &suffix : suffixes_) {
            if (name.endsWithIgnoreCase(suffix))
                return true;
        }
        return false;
    }
    bool isDirectorySuitable(const juce::File &folder) const override
    {
        if (!packagesAreFiles_)
            return true;
        return packagesAreFiles_->load() && isPackage(folder) && isFileSuitable(folder);
    }

private:
    juce::StringArray suffixes_;
    const std::atomic<bool> *packagesAreFiles_; // null: every folder can be chosen
};

/* The browser of the open panel: a package that is a file is listed only when the filter
   takes it as a file, and opening it (a double click, or its name and Return) chooses it. */
class PanelBrowser : public juce::FileBrowserComponent {
public:
    PanelBrowser(int flags, const juce::File &start, const SuffixFilter *filter, FilePanel &panel)
        : juce::FileBrowserComponent(flags, start, filter, nullptr), filter_(filter), panel_(panel)
    {
    }

    bool isDirectorySuitable(const juce::File &folder) const override
    {
        if (panel_.packagesAreFiles() && isPackage(folder))
            return filter_->isFileSuitable(folder);
        return true;
    }

    void fileDoubleClicked(const juce::File &file) override
    {
        if (panel_.packagesAreFiles() && isPackage(file))
            panel_.accept(file);
        else
            juce::FileBrowserComponent::fileDoubleClicked(file);
    }

private:
    const SuffixFilter *filter_;
    FilePanel &panel_;
};

int browserFlags(PanelMode mode)
{
    using B = juce::FileBrowserComponent;
    switch (mode) {
    case PanelMode::open:
        // Folders can be selected so that a package is; the filter takes no other folder.
        return B::openMode | B::canSelectFiles | B::canSelectDirectories;
    case PanelMode::save:
        return B::saveMode | B::canSelectFiles;
    case PanelMode::several:
        return B::openMode | B::canSelectFiles | B::canSelectDirectories | B::canSelectMultipleItems;
    case PanelMode::folder:
        break;
    }
    return B::openMode | B::canSelectDirectories;
}

/* The dialog window of a panel. The toolkit hands a window the keyboard itself when the
   window's X focus arrives with no child of it remembered (a window manager maps and focuses
   it after the panel's field took the keyboard), and when a window behind the modal one is
   clicked: here the keyboard goes straight on to the file-name field, before the next key is
   handled, or typing would reach nothing. */
class PanelWindow : public juce::DialogWindow {
public:
    PanelWindow(FilePanel &panel, const juce::String &title)
        : juce::DialogWindow(title, juce::Colours::lightgrey, true), panel_(panel)
    {
        setContentNonOwned(&panel, true);
        centreAroundComponent(nullptr, getWidth(), getHeight());
        setResizable(true, false);
        setUsingNativeTitleBar(false);
    }

    void closeButtonPressed() override { setVisible(false); }

    void focusGained(FocusChangeType) override
    {
        if (juce::TextEditor *name = panel_.nameField(); name && name->isShowing())
            name->grabKeyboardFocus();
    }

private:
    FilePanel &panel_;
};

/* Holds off the scheduler's cancel key while a modal loop runs. */
class CancelHold {
public:
    CancelHold() : previous_(sched_ignorecancel(1)) {}
    ~CancelHold() { sched_ignorecancel(previous_); }
    CancelHold(const CancelHold &) = delete;
    CancelHold &operator=(const CancelHold &) = delete;

private:
    long previous_;
};

} // namespace

FilePanel::FilePanel(const PanelRequest &request) : request_(request)
{
    juce::StringArray suffixes;
    const bool open = request_.mode == PanelMode::open;
    if (open) {
        for (const PanelType &t : request_.types)
            suffixes.addArray(t.suffixes);
    }
    packagesAreFiles_ = open;
    auto filter = std::make_unique<SuffixFilter>(suffixes, open ? &packagesAreFiles_ : nullptr);
    juce::File start = request_.start.isDirectory() ? request_.start
                                                    : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (request_.mode == PanelMode::save && request_.defaultName.isNotEmpty())
        start = start.getChildFile(request_.defaultName);
    if (open)
        browser_ = std::make_unique<PanelBrowser>(browserFlags(request_.mode), start, filter.get(), *this);
    else
        browser_ = std::make_unique<juce::FileBrowserComponent>(browserFlags(request_.mode), start, filter.get(), nullptr);
    filter_ = std::move(filter);
    browser_->addListener(this);
    addAndMakeVisible(*browser_);
    if (juce::TextEditor *name = nameField()) {
        // The field keeps the keyboard from the start: Escape must still cancel.
        name->onEscapeKey = [this] { finish(false); };
        if (request_.mode == PanelMode::save)
            name->onReturnKey = [this] { saveTypedName(); };
    }

    if (request_.mode == PanelMode::save && request_.types.size() >= 2) {
        for (size_t i = 0; i < request_.types.size(); ++i)
            typeBox_.addItem(request_.types[i].name, static_cast<int>(i) + 1);
        typeBox_.setSelectedId(request_.selectedType + 1, juce::dontSendNotification);
        addAndMakeVisible(typeBox_);
    }
    if (open && suffixes.contains(".azvd", true)) {
        packageContents_.onClick = [this] {
            packagesAreFiles_ = !packageContents_.getToggleState();
            browser_->refresh();
        };
        addAndMakeVisible(packageContents_);
    }
    if (request_.mode == PanelMode::folder) {
        newFolder_.setButtonText("New Folder");
        newFolder_.onClick = [this] { makeNewFolder(); };
        addAndMakeVisible(newFolder_);
    }
    ok_.setButtonText(request_.mode == PanelMode::save ? "Save" : request_.mode == PanelMode::open ? "Open" : "Choose");
    cancel_.setButtonText("Cancel");
    ok_.onClick = [this] {
        if (request_.mode == PanelMode::several) {
            acceptSelection();
        } else if (request_.mode == PanelMode::folder) {
            const juce::File f = browser_->getSelectedFile(0);
            accept(f.isDirectory() ? f : browser_->getRoot());
        } else {
            accept(browser_->getSelectedFile(0));
        }
    };
    cancel_.onClick = [this] { finish(false); };
    addAndMakeVisible(ok_);
    addAndMakeVisible(cancel_);
    setSize(600, 440);
}

FilePanel::~FilePanel()
{
    stopTimer();
    browser_->removeListener(this);
}

juce::TextEditor *FilePanel::nameField() const
{
    for (juce::Component *child : browser_->getChildren())
        if (auto *field = dynamic_cast<juce::TextEditor *>(child))
            return field;
    return nullptr;
}

void FilePanel::visibilityChanged()
{
    if (isVisible())
        startTimer(20);
}

void FilePanel::timerCallback()
{
    if (!isShowing())
        return;
    juce::TextEditor *name = nameField();
    if (!name || !name->isShowing()) {
        stopTimer();
        return;
    }
    if (!name->hasKeyboardFocus(false))
        name->grabKeyboardFocus(); // the field selects its whole text as it takes the focus
    if (name->hasKeyboardFocus(false))
        stopTimer();
}

void FilePanel::saveTypedName()
{
    juce::TextEditor *name = nameField();
    if (!name || name->getText().isEmpty())
        return;
    const juce::File typed = browser_->getRoot().getChildFile(name->getText());
    if (typed.isDirectory()) {
        browser_->setRoot(typed);
        name->clear();
        return;
    }
    if (typed.getParentDirectory().isDirectory())
        accept(typed);
}

void FilePanel::resized()
{
    auto area = getLocalBounds().reduced(8);
    auto buttons = area.removeFromBottom(28);
    cancel_.setBounds(buttons.removeFromRight(90));
    buttons.removeFromRight(8);
    ok_.setBounds(buttons.removeFromRight(90));
    if (newFolder_.isVisible())
        newFolder_.setBounds(buttons.removeFromLeft(110));
    if (packageContents_.isVisible())
        packageContents_.setBounds(buttons.removeFromLeft(200));
    if (typeBox_.isVisible()) {
        area.removeFromBottom(6);
        typeBox_.setBounds(area.removeFromBottom(26).removeFromLeft(260));
    }
    area.removeFromBottom(6);
    browser_->setBounds(area);
}

uint32_t FilePanel::chosenType() const
{
    if (request_.types.empty())
        return 0;
    const int index = typeBox_.isVisible() ? typeBox_.getSelectedId() - 1 : request_.selectedType;
    if (index < 0 || index >= static_cast<int>(request_.types.size()))
        return request_.types.front().type;
    return request_.types[static_cast<size_t>(index)].type;
}

juce::File FilePanel::fileToSave(const juce::File &typed) const
{
    if (!request_.autoSuffix || request_.types.empty())
        return typed;
    const int index = typeBox_.isVisible() ? typeBox_.getSelectedId() - 1 : request_.selectedType;
    const PanelType &t = request_.types[static_cast<size_t>(
        index >= 0 && index < static_cast<int>(request_.types.size()) ? index : 0)];
    if (t.suffixes.isEmpty())
        return typed;
    for (const juce::String &suffix : t.suffixes) {
        if (typed.getFileName().endsWithIgnoreCase(suffix))
            return typed;
    }
    return typed.getSiblingFile(typed.getFileName() + t.suffixes[0]);
}

void FilePanel::fileDoubleClicked(const juce::File &file)
{
    if (request_.mode != PanelMode::folder && !file.isDirectory())
        accept(file);
}

void FilePanel::acceptSelection()
{
    answer_.files.clear();
    for (int i = 0; i < browser_->getNumSelectedFiles(); ++i)
        if (browser_->getSelectedFile(i).exists())
            answer_.files.add(browser_->getSelectedFile(i));
    if (answer_.files.isEmpty())
        return;
    answer_.file = answer_.files.getFirst();
    finish(true);
}

void FilePanel::accept(const juce::File &picked)
{
    if (picked == juce::File() || picked.getFileName().isEmpty())
        return;
    juce::File file = picked;
    switch (request_.mode) {
    case PanelMode::open:
        if (!file.existsAsFile() && !(packagesAreFiles() && isPackage(file)))
            return;
        break;
    case PanelMode::save:
        file = fileToSave(picked);
        if (file.isDirectory())
            return;
        if (file.exists() &&
            !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "Replace?",
                                                "\"" + file.getFileName() + "\" already exists. Replace it?",
                                                "Replace", "Cancel", this))
            return;
        break;
    case PanelMode::folder:
        if (!file.isDirectory())
            return;
        break;
    case PanelMode::several:
        if (!file.exists())
            return;
        answer_.files = {file};
        break;
    }
    answer_.file = file;
    answer_.type = request_.mode == PanelMode::save ? chosenType() : 0;
    finish(true);
}

void FilePanel::finish(bool chosen)
{
    answer_.chosen = chosen;
    if (auto *window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(chosen ? 1 : 0);
}

void FilePanel::makeNewFolder()
{
    const juce::File folder = browser_->getRoot().getNonexistentChildFile("untitled folder", "", true);
    if (folder.createDirectory())
        browser_->setRoot(folder);
}

namespace {

/* A caller's prompt titles the window; without one the window is titled for what it does, as
   every window a person sees on this desktop has a title. */
juce::String titleFor(const PanelRequest &request)
{
    if (request.title.isNotEmpty())
        return request.title;
    switch (request.mode) {
    case PanelMode::save: return "Save";
    case PanelMode::folder: return "Choose Folder";
    default: return "Open";
    }
}

} // namespace

PanelAnswer runFilePanel(const PanelRequest &request)
{
    FilePanel panel(request);
    PanelWindow window(panel, titleFor(request));
    CancelHold hold;
    window.enterModalState(true);
    window.runModalLoop();
    return panel.answer();
}

} // namespace zov::panels

/* The text editor layer (src/panels/texteditor, above this one) installs its start-up step
   here: its preferences, which live on the application's class and so cannot be defined when
   its classes register, before that class exists. Until it does, a text window takes the
   built-in font. */
#ifndef ZOV_APP_TEXTEDITORSTEPS_H
#define ZOV_APP_TEXTEDITORSTEPS_H

namespace zov::app {

struct TextEditorSteps {
    void (*preferences)() = nullptr;
};
void setTextEditorSteps(const TextEditorSteps &steps);

} // namespace zov::app

#endif

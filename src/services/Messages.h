#pragma once
#include <QString>

namespace velmora {

// Every message box and question of the program goes through this interface, so that
// the windows stay free of QMessageBox and tests can answer from a script.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void information(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    // Yes/No question with a question-mark icon; true for Yes.
    virtual bool question(const QString& text, const QString& caption) = 0;
    // The grid's delete confirmation with OK and Cancel; true for OK.
    virtual bool confirmDelete(const QString& text) = 0;
    // A refused entry: error icon and a single "Retry" button; the user goes back to it.
    virtual void refusal(const QString& text) = 0;
    // A Yes/No question about something that cannot be undone, warning icon, No preset.
    virtual bool riskyQuestion(const QString& text, const QString& caption) = 0;
};

// The boxes in use; until a window toolkit installs its own they go to standard error
// and every question is answered No.
MessageBoxes& messages();
// Installs boxes (not owned); nullptr returns to the standard-error boxes.
void setMessages(MessageBoxes* boxes);

} // namespace velmora

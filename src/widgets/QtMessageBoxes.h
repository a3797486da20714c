#pragma once
#include "../services/Messages.h"

namespace velmora {

// A message's text as a box shows it: every CR, alone or before LF, a line break.
QString boxText(const QString& text);

// The message boxes a user sees: QMessageBox, owned by the active window.
class QtMessageBoxes : public MessageBoxes {
public:
    void information(const QString& text) override;
    void error(const QString& text) override;
    bool question(const QString& text, const QString& caption) override;
    bool confirmDelete(const QString& text) override;
    void refusal(const QString& text) override;
    bool riskyQuestion(const QString& text, const QString& caption) override;
};

} // namespace velmora

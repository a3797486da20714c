#pragma once
#include <services/Messages.h>

#include <QList>
#include <QStringList>
#include <functional>

// Message boxes for tests: every box is recorded, and questions take their answers from
// a script (No when the script is empty), so no test ever waits on a modal box.
// Installed for its lifetime.
class RecordingMessages : public velmora::MessageBoxes {
public:
    RecordingMessages();
    ~RecordingMessages() override;

    void information(const QString& text) override {
        informations << text;
        if (onInformation)
            onInformation(text);
    }
    void error(const QString& text) override { errors << text; }
    bool question(const QString& text, const QString& caption) override;
    bool confirmDelete(const QString& text) override;
    void refusal(const QString& text) override { refusals << text; }
    bool riskyQuestion(const QString& text, const QString& caption) override;

    QStringList informations;
    QStringList errors;
    QStringList refusals;
    QStringList questions;
    QList<bool> answers;
    // Called with each question as it is asked, before its answer: a test acts at that
    // moment of a command (stops the server between two rows, say).
    std::function<void(const QString& question)> onQuestion;
    // The same for each information box, once it is shown.
    std::function<void(const QString& text)> onInformation;

private:
    bool nextAnswer();
};

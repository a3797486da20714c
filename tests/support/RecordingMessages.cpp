#include "RecordingMessages.h"

RecordingMessages::RecordingMessages() { velmora::setMessages(this); }

RecordingMessages::~RecordingMessages() { velmora::setMessages(nullptr); }

bool RecordingMessages::question(const QString& text, const QString& caption) {
    questions << caption + QStringLiteral(": ") + text;
    if (onQuestion)
        onQuestion(text);
    return nextAnswer();
}

bool RecordingMessages::confirmDelete(const QString& text) {
    questions << text;
    if (onQuestion)
        onQuestion(text);
    return nextAnswer();
}

bool RecordingMessages::riskyQuestion(const QString& text, const QString& caption) {
    questions << caption + QStringLiteral(": ") + text;
    return nextAnswer();
}

bool RecordingMessages::nextAnswer() { return answers.isEmpty() ? false : answers.takeFirst(); }

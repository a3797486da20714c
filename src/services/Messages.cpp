#include "Messages.h"

#include <cstdio>

namespace velmora {
namespace {

class StandardErrorBoxes : public MessageBoxes {
public:
    void information(const QString& text) override { print("Info", text); }
    void error(const QString& text) override { print("Error", text); }
    bool question(const QString& text, const QString&) override {
        print("Question", text);
        return false;
    }
    bool confirmDelete(const QString& text) override {
        print("Question", text);
        return false;
    }
    void refusal(const QString& text) override { print("Error", text); }
    bool riskyQuestion(const QString& text, const QString&) override {
        print("Question", text);
        return false;
    }

private:
    static void print(const char* kind, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", kind, text.toLocal8Bit().constData());
    }
};

StandardErrorBoxes standardErrorBoxes;
MessageBoxes* current = &standardErrorBoxes;

} // namespace

MessageBoxes& messages() { return *current; }

void setMessages(MessageBoxes* boxes) { current = boxes ? boxes : &standardErrorBoxes; }

} // namespace velmora

#pragma once
#include <functional>

namespace velmora {

// The general error report: runs one user action or timer tick; a failure ends the
// action and its text is shown in an error box, and the program goes on.
// Returns whether the action ran to its end.
bool reportErrors(const std::function<void()>& action);

// Wraps an action for connecting to a signal: `connect(button, &QPushButton::clicked,
// this, guarded([this] { Button1Click(); }))`.
template <typename Action> auto guarded(Action action) {
    return [action]() { reportErrors(action); };
}

} // namespace velmora

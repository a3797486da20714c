#pragma once
#include <functional>

namespace velmora {

// The general error report: runs one user action or timer tick; a failure ends the
// action and its text is shown in an error box, and the program goes on.
// Returns whether the action ran to its end.
bool reportErrors(const std::function<void()>& action);

// Told when an action met a command refused as busy without having asked first
// (db::Busy::asked()): the handler may have changed something before it. The tests fail on
// it; the program goes on as for any refusal. Returns the listener it replaces.
std::function<void()> setUnaskedBusyListener(std::function<void()> listener);

// Wraps an action for connecting to a signal: `connect(button, &QPushButton::clicked,
// this, guarded([this] { Button1Click(); }))`.
template <typename Action> auto guarded(Action action) {
    return [action]() { reportErrors(action); };
}

} // namespace velmora

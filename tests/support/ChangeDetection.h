#pragma once
#include <app/TForm1.h>

#include <chrono>

// One tick of the main window's change detection, waited out: a look the watcher is
// still taking is let finish first (its answer may predate what the test just changed),
// then a new one is asked for, and the window's events are pumped until the window has
// taken its answer in. Fails the test (and returns) when no answer comes within `limit`.
void detectChanges(velmora::TForm1& form,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

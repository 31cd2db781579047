#pragma once

// A GUI program has no console. Started from one, it borrows its parent's; started under a
// debugger without one, it gets its own, so that standard output and error can be read.

namespace velto::win {

// Allocates a console and points stdout and stderr at it. False when no console could be made
// (one already exists, for instance); then nothing changes.
bool AttachDebugConsole();

enum class ConsoleSource { None, Parent, Allocated };

// The start-up step: attach to the parent's console; failing that, when a debugger is present,
// AttachDebugConsole().
ConsoleSource PrepareConsole(bool debuggerPresent);

} // namespace velto::win

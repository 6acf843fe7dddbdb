// An end, once decided, is the program's last act. The thread that carries it
// out (its message, its box, the exit) halts the others first: each place
// where a thread reaches beyond the process or into the window (a program
// started, an HTTP exchange, a DevTools frame, work handed to the window, a
// timer, a click) asks MayProceed before it acts, so none of them takes
// another step while the end's box waits for the user.
#pragma once

namespace platform {

// Halts every thread but the caller's; stays for the rest of the process.
void HaltOtherThreads();

// True while nothing halted the program, and on the halting thread. After a
// halt the UI thread gets false at once (it goes on to show the end's box);
// every other thread stays in the call until the process ends.
bool MayProceed();

// Whether an end halted the program; whether the calling thread is the one
// carrying it out.
bool IsHalted();
bool IsHaltingThread();

// How many threads MayProceed holds at this moment.
int HeldThreadCount();

// Tests: lifts the halt; the threads held in MayProceed leave it with false.
void LiftHaltForTests();

}  // namespace platform

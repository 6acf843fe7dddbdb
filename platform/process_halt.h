// The two ways the program ends once its window is up: an end it decides
// itself (an end at start: a message, a box, an exit code) or the user's close
// of the window (exit code 0). Both are ordered under one lock and the first
// wins whole: a close that comes after a decision leaves its box up until OK,
// a decision that comes after a close carries nothing out.
//
// An end, once decided, is the program's last act. The thread that carries it
// out (its message, its box, the exit) halts the others first: each place
// where a thread reaches beyond the process or into the window (a program
// started, an HTTP exchange, a DevTools frame, work handed to the window, a
// timer, a click) asks MayProceed before it acts, so none of them takes
// another step while the end's box waits for the user.
//
// The close is the program's one notion of "the window is closed": from then
// on the window thread's waits return at once, its loops stop waiting, and it
// takes no further step beyond the process or into the window, so that the
// event loop returns and the program ends.
#pragma once

namespace platform {

// Halts every thread but the caller's and makes it the one carrying out the
// end; stays for the rest of the process. False, with nothing halted, when
// the window was closed first or another thread's end came first: the caller
// then carries nothing out.
bool HaltOtherThreads();

// The user closed the window: true, and the window counts as closed from now
// on, unless an end was decided first (then false: the end goes on, and its
// box still comes on the window thread).
bool CloseWindowUnlessEnding();

// True while nothing halted the program, and on the halting thread. After a
// halt the UI thread gets false at once (it goes on to show the end's box);
// every other thread stays in the call until the process ends. After the
// close the UI thread gets false; other threads go on until the process ends.
bool MayProceed();

// Whether an end halted the program; whether the calling thread is the one
// carrying it out.
bool IsHalted();
bool IsHaltingThread();

// Whether the user's close ended the program.
bool IsWindowClosed();

// How many threads MayProceed holds at this moment.
int HeldThreadCount();

// Tests: lifts the halt and the close; the threads held in MayProceed leave
// it with false.
void LiftHaltForTests();

}  // namespace platform

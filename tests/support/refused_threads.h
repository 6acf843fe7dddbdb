// No thread to be had, as when the process or the user is at its limit:
// while an object of RefusedThreads lives, every thread that the thread which
// made it asks for fails to start (EAGAIN), from anywhere in a test program
// linked with the refused_threads library. Other threads start as usual.
#pragma once

namespace testsupport {

class RefusedThreads {
 public:
  RefusedThreads();
  ~RefusedThreads();
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;

  // How many starts were refused so far.
  int Refused() const;
};

}  // namespace testsupport

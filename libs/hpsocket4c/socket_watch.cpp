/*
 * Wraps one socket in an epoll set of its own that reports one event at a time, and gives each
 * thread a lazily made eventfd for waking it. The set is added with only EPOLLONESHOT, so it
 * reports nothing until EnableSocketWatch arms it; TakeSocketWatch polls it without blocking.
 */
#include "libs/hpsocket4c/socket_watch.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace hpsocket4c {

int OpenSocketWatch(int socket) {
  const int watch = ::epoll_create1(EPOLL_CLOEXEC);
  if (watch < 0) return -1;
  epoll_event event{};
  // With no events requested, the socket is added disabled.
  event.events = EPOLLONESHOT;
  event.data.fd = socket;
  if (::epoll_ctl(watch, EPOLL_CTL_ADD, socket, &event) != 0) {
    ::close(watch);
    return -1;
  }
  return watch;
}

bool EnableSocketWatch(int watch, int socket, uint32_t events) {
  epoll_event event{};
  event.events = events | EPOLLONESHOT;
  event.data.fd = socket;
  return ::epoll_ctl(watch, EPOLL_CTL_MOD, socket, &event) == 0;
}

uint32_t TakeSocketWatch(int watch) {
  epoll_event event{};
  int found;
  // The poll is retried when a signal interrupts it; the zero timeout means it never blocks.
  do {
    found = ::epoll_wait(watch, &event, 1, 0);
  } while (found < 0 && errno == EINTR);
  return found == 1 ? event.events : 0;
}

namespace {

class ThreadWake {
 public:
  ThreadWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~ThreadWake() {
    if (fd_ >= 0) ::close(fd_);
  }
  ThreadWake(const ThreadWake&) = delete;
  ThreadWake& operator=(const ThreadWake&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int ThreadWakeFd() {
  // Each thread gets one descriptor, which its destructor closes when the thread ends.
  thread_local ThreadWake wake;
  return wake.Fd();
}

void WakeThread(int wakeFd) {
  const uint64_t one = 1;
  // A full counter already wakes; nothing else can fail here.
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
}

void DrainThreadWake(int wakeFd) {
  uint64_t count = 0;
  // A single read resets the eventfd counter to zero, clearing any number of wakes at once.
  [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
}

}  // namespace hpsocket4c

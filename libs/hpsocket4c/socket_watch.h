// What lets a plain connection's receiving pass between its loop and a waiting
// caller's thread without waking the loop. The socket sits alone in an epoll
// set of its own, enabled one shot at a time for what the loop waits for, and
// the loop waits on that set: a socket the loop does not wait for stays quiet
// to it. A caller waiting on the socket itself is woken through an event
// descriptor of its thread.
#pragma once

#include <cstdint>

namespace hpsocket4c {

// A new set holding `socket`, disabled; -1 when the system refused.
int OpenSocketWatch(int socket);
// Enables the set for `events` (EPOLLIN, EPOLLOUT, ...) until it next reports;
// 0 disables it. A socket that is ready already makes the set report at once.
bool EnableSocketWatch(int watch, int socket, uint32_t events);
// What the set reports now, without waiting (0: nothing); reporting disables
// it until it is enabled again.
uint32_t TakeSocketWatch(int watch);

// The calling thread's wake descriptor, made on first use and closed when the
// thread ends; -1 when none could be made.
int ThreadWakeFd();
// Makes the thread that owns `wakeFd` leave its wait; it stays woken until it
// drains the descriptor.
void WakeThread(int wakeFd);
void DrainThreadWake(int wakeFd);

}  // namespace hpsocket4c

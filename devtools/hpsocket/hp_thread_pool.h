// HpThreadPool: the thin class over the thread pool of HPSocket4C.so. Each method calls
// one library function on the pool handle the object holds; results come back
// unchanged.
#pragma once

#include <cstdint>

#include "devtools/hpsocket/hp_socket_api.h"

namespace devtools {

// The socket task as the pool hands it to a task routine.
using HpSocketTask = HP_TSocketTask;

class HpThreadPool {
 public:
  HpThreadPool() = default;  // binds HPSocket4C.so from the program's folder at first use
  explicit HpThreadPool(const HpSocketApi* api) : api_(api) {}
  HpThreadPool(const HpThreadPool&) = delete;
  HpThreadPool& operator=(const HpThreadPool&) = delete;

  bool Create();
  void Destroy();
  bool Start(DWORD threadCount, DWORD maxQueueSize, En_HP_RejectedPolicy rejectedPolicy,
             DWORD stackSize);
  bool Stop(DWORD waitMs = INFINITE);
  bool Submit(HP_Fn_TaskProc routine, void* parameter, DWORD waitMs = INFINITE);
  // Makes a socket task and submits it; an accepted task belongs to the pool, a refused
  // one is destroyed here. Blocks passed as parameters stay the caller's.
  bool SubmitSocketTask(HP_Fn_SocketTaskProc routine, void* sender, HP_CONNID connectionId,
                        const std::uint8_t* buffer, int bufferLength,
                        En_HP_TaskBufferType bufferType, WPARAM firstParameter,
                        LPARAM secondParameter, DWORD waitMs = INFINITE);
  // Copies the task the pool handed over (the whole record); false for none.
  static bool CopyTask(const HpSocketTask* task, HpSocketTask& copy);
  void DestroySocketTask(HP_LPTSocketTask task);
  bool AdjustThreadCount(DWORD count);
  bool HasStarted();
  int GetState();
  int GetQueueSize();
  int GetThreadCount();
  int GetMaxQueueSize();
  int GetRejectedPolicy();

  HP_ThreadPool Handle() const { return handle_; }

 private:
  const HpSocketApi& Api() const { return api_ ? *api_ : DefaultHpSocketApi(); }

  HP_ThreadPool handle_ = nullptr;
  const HpSocketApi* api_ = nullptr;  // null: the program's HPSocket4C.so
};

}  // namespace devtools

/*
 * Forwards each pool operation to the matching function pointer of the bound HpSocketApi table,
 * passing the handle the object holds. When the table lacks a function, the method does not call
 * through: it reports failure, zero or SS_STOPPED instead. Create stores the handle that every
 * later call uses and Destroy clears it, so calls made before Create pass a null handle.
 */
#include "devtools/hpsocket/hp_thread_pool.h"

namespace devtools {

bool HpThreadPool::Create() {
  auto fn = Api().Create_HP_ThreadPool;
  // A missing constructor function leaves the handle null, so Create reports false.
  handle_ = fn ? fn() : nullptr;
  return handle_ != nullptr;
}

void HpThreadPool::Destroy() {
  // On a pool that was never created or is already destroyed this returns at once. The handle is
  // cleared even when the table has no destroy function, so a second call also returns at once.
  if (!handle_) return;
  if (auto fn = Api().Destroy_HP_ThreadPool) fn(handle_);
  handle_ = nullptr;
}

bool HpThreadPool::Start(DWORD threadCount, DWORD maxQueueSize, En_HP_RejectedPolicy rejectedPolicy,
                         DWORD stackSize) {
  auto fn = Api().HP_ThreadPool_Start;
  return fn && fn(handle_, threadCount, maxQueueSize, rejectedPolicy, stackSize) != FALSE;
}

bool HpThreadPool::Stop(DWORD waitMs) {
  auto fn = Api().HP_ThreadPool_Stop;
  return fn && fn(handle_, waitMs) != FALSE;
}

bool HpThreadPool::Submit(HP_Fn_TaskProc routine, void* parameter, DWORD waitMs) {
  auto fn = Api().HP_ThreadPool_Submit;
  return fn && fn(handle_, routine, parameter, waitMs) != FALSE;
}

bool HpThreadPool::SubmitSocketTask(HP_Fn_SocketTaskProc routine, void* sender,
                                    HP_CONNID connectionId, const std::uint8_t* buffer,
                                    int bufferLength, En_HP_TaskBufferType bufferType,
                                    WPARAM firstParameter, LPARAM secondParameter, DWORD waitMs) {
  const HpSocketApi& api = Api();
  // Both functions are checked before a task is made, so no task is created that could not be
  // submitted.
  if (!api.Create_HP_SocketTaskObj || !api.HP_ThreadPool_Submit_Task) return false;
  HP_LPTSocketTask task =
      api.Create_HP_SocketTaskObj(routine, sender, connectionId, buffer, bufferLength, bufferType,
                                  firstParameter, secondParameter);
  if (!task) return false;
  if (api.HP_ThreadPool_Submit_Task(handle_, task, waitMs) != FALSE) return true;
  // The refused task is freed through the same table that made it.
  DestroySocketTask(task);
  return false;
}

bool HpThreadPool::CopyTask(const HpSocketTask* task, HpSocketTask& copy) {
  if (!task) return false;
  copy = *task;
  return true;
}

void HpThreadPool::DestroySocketTask(HP_LPTSocketTask task) {
  if (auto fn = Api().Destroy_HP_SocketTaskObj) fn(task);
}

bool HpThreadPool::AdjustThreadCount(DWORD count) {
  auto fn = Api().HP_ThreadPool_AdjustThreadCount;
  return fn && fn(handle_, count) != FALSE;
}

bool HpThreadPool::HasStarted() {
  auto fn = Api().HP_ThreadPool_HasStarted;
  return fn && fn(handle_) != FALSE;
}

int HpThreadPool::GetState() {
  auto fn = Api().HP_ThreadPool_GetState;
  // Without the state function the pool is reported as stopped rather than as an error.
  return fn ? static_cast<int>(fn(handle_)) : static_cast<int>(SS_STOPPED);
}

int HpThreadPool::GetQueueSize() {
  auto fn = Api().HP_ThreadPool_GetQueueSize;
  // Like the other count getters, this reports 0 when the table lacks the function, which cannot
  // be told apart from a real zero.
  return fn ? static_cast<int>(fn(handle_)) : 0;
}

int HpThreadPool::GetThreadCount() {
  auto fn = Api().HP_ThreadPool_GetThreadCount;
  return fn ? static_cast<int>(fn(handle_)) : 0;
}

int HpThreadPool::GetMaxQueueSize() {
  auto fn = Api().HP_ThreadPool_GetMaxQueueSize;
  return fn ? static_cast<int>(fn(handle_)) : 0;
}

int HpThreadPool::GetRejectedPolicy() {
  auto fn = Api().HP_ThreadPool_GetRejectedPolicy;
  return fn ? static_cast<int>(fn(handle_)) : 0;
}

}  // namespace devtools

#include "platform/ui/ui_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/message_pump.h"
#include "platform/process_halt.h"

namespace platform::ui {
namespace {

QEvent::Type TaskEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

struct PostedTask {
  UiTask task;
  std::shared_ptr<Event> done;  // set when the task has run or was dropped
  bool fromHaltingThread = false;
};

// A task on its way to the window thread. Qt deletes an event that never ran
// when its receiver goes, so the waiting sender is released either way.
// Once the program is halted only the halting thread's tasks (its box) run;
// once the window is closed none does.
class TaskEvent : public QEvent {
 public:
  explicit TaskEvent(PostedTask posted) : QEvent(TaskEventType()), posted_(std::move(posted)) {}
  ~TaskEvent() override {
    if (posted_.done) posted_.done->Set();
  }
  void Run(Window& window) {
    if (posted_.fromHaltingThread || (!IsHalted() && !IsWindowClosed())) posted_.task(window);
  }
  PostedTask Take() { return std::move(posted_); }

 private:
  PostedTask posted_;
};

// While the window runs with the program's handlers put off (RunWindowOnly),
// they wait here, in their order, for the thread's next wait. Window thread
// only.
int gHandlersPutOff = 0;
std::vector<std::unique_ptr<TaskEvent>> gPutOff;

bool PutOff(PostedTask posted) {
  if (gHandlersPutOff == 0) return false;
  gPutOff.push_back(std::make_unique<TaskEvent>(std::move(posted)));
  return true;
}

class Receiver : public QObject {
 public:
  explicit Receiver(Window* window) : window_(window) {}
  bool event(QEvent* event) override {
    if (event->type() != TaskEventType()) return QObject::event(event);
    auto* task = static_cast<TaskEvent*>(event);
    if (gHandlersPutOff == 0 || !PutOff(task->Take())) task->Run(*window_);
    return true;
  }

 private:
  Window* window_;
};

std::mutex gBridgeLock;
Receiver* gReceiver = nullptr;  // gBridgeLock; lives on the window thread
Window* gWindow = nullptr;      // read only on the window thread
std::atomic<std::thread::id> gWindowThread{};
std::atomic<uint64_t> gGeneration{0};

std::mutex gMirrorLock;
std::map<std::string, std::string, std::less<>> gMirrorTexts;  // gMirrorLock
std::map<std::string, bool, std::less<>> gMirrorChecks;        // gMirrorLock

bool Post(UiTask task, std::shared_ptr<Event> done) {
  std::lock_guard lock(gBridgeLock);
  if (!gReceiver) return false;
  QCoreApplication::postEvent(gReceiver,
                              new TaskEvent({std::move(task), std::move(done), IsHaltingThread()}));
  return true;
}

// The message-pump hook of the waits.
bool OnWindowThread() {
  return IsWindowThread();
}

void ProcessPending(bool /*inputOnly*/) {
  // Qt cannot tell input from other pending events cheaply; running them all
  // is what a wait on this thread does anyway.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RunWindowOnly() {
  ++gHandlersPutOff;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (--gHandlersPutOff > 0 || gPutOff.empty()) return;
  // Ahead of everything queued meanwhile, in their own order.
  std::lock_guard lock(gBridgeLock);
  for (std::unique_ptr<TaskEvent>& event : gPutOff)
    if (gReceiver) QCoreApplication::postEvent(gReceiver, event.release(), Qt::HighEventPriority);
  gPutOff.clear();
}

void RunNestedLoop(int64_t maxMs) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(maxMs), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  // A loop refuses to run once the application is quitting; the wait then
  // sleeps its time like any other thread's. (After the user's close the
  // waits no longer come here.)
  if (loop.exec() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

}  // namespace

void UiPost(UiTask task) {
  if (MayProceed()) Post(std::move(task), nullptr);
}

void UiSend(UiTask task) {
  if (!MayProceed()) return;
  if (IsWindowThread()) {
    if (gWindow) task(*gWindow);
    return;
  }
  auto done = std::make_shared<Event>();
  if (Post(std::move(task), done)) done->Wait();
  // A task dropped by a halt released its sender, which goes no further.
  MayProceed();
}

bool IsWindowThread() {
  return std::this_thread::get_id() == gWindowThread.load();
}

Window* CurrentWindow() {
  return IsWindowThread() && !IsWindowClosed() ? gWindow : nullptr;
}

uint64_t WindowGeneration() {
  return gGeneration.load();
}

bool HasWindow() {
  if (IsWindowClosed()) return false;
  std::lock_guard lock(gBridgeLock);
  return gReceiver != nullptr;
}

std::string ReadText(std::string_view name) {
  std::lock_guard lock(gMirrorLock);
  auto it = gMirrorTexts.find(name);
  return it == gMirrorTexts.end() ? std::string() : it->second;
}

bool ReadChecked(std::string_view name) {
  std::lock_guard lock(gMirrorLock);
  auto it = gMirrorChecks.find(name);
  return it != gMirrorChecks.end() && it->second;
}

namespace detail {

void AttachWindow(Window* window) {
  {
    std::lock_guard lock(gMirrorLock);
    gMirrorTexts.clear();
    gMirrorChecks.clear();
  }
  {
    std::lock_guard lock(gBridgeLock);
    gReceiver = new Receiver(window);
    gWindow = window;
    gWindowThread = std::this_thread::get_id();
  }
  ++gGeneration;
  MessagePumpHook hook;
  hook.isUiThread = &OnWindowThread;
  hook.processPending = &ProcessPending;
  hook.waitForEvents = &RunNestedLoop;
  hook.runWindowOnly = &RunWindowOnly;
  SetMessagePumpHook(hook);
}

void DetachWindow() {
  ClearMessagePumpHook();
  std::lock_guard lock(gBridgeLock);
  // Deleting the receiver drops the tasks still queued for it, which releases
  // their senders.
  delete gReceiver;
  gReceiver = nullptr;
  gWindow = nullptr;
  gWindowThread = std::thread::id();
}

bool HandlersPutOff() {
  return gHandlersPutOff > 0;
}

bool PutOffHandler(UiTask task) {
  return PutOff({std::move(task), nullptr, false});
}

void MirrorText(std::string_view name, std::string_view text) {
  std::lock_guard lock(gMirrorLock);
  auto it = gMirrorTexts.find(name);
  if (it == gMirrorTexts.end())
    gMirrorTexts.emplace(std::string(name), std::string(text));
  else
    it->second.assign(text);
}

void MirrorChecked(std::string_view name, bool checked) {
  std::lock_guard lock(gMirrorLock);
  auto it = gMirrorChecks.find(name);
  if (it == gMirrorChecks.end())
    gMirrorChecks.emplace(std::string(name), checked);
  else
    it->second = checked;
}

}  // namespace detail
}  // namespace platform::ui

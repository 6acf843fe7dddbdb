/*
 * Runs the HTTP agent's outgoing connections on worker threads, each driving an io_context of its
 * own that Start creates or reuses and that NextIo hands out in turn. Connect registers each
 * connection in connections_ under a fresh id, either before an asynchronous connect or after a
 * blocking one made on the caller's thread. Connections leave the map through Remove, which wakes
 * Stop once the map is empty. Stop disconnects everything, waits for that, runs onShutdown on the
 * first loop and only then ends the workers. startStopMutex_ serializes Start and Stop, and mutex_
 * guards the map and the TLS settings.
 */
#include "libs/hpsocket4c/http_agent.h"

#include <boost/asio/post.hpp>
#include <future>

#include "libs/hpsocket4c/api_support.h"

#include "libs/hpsocket4c/agent_connection.h"

namespace hpsocket4c {

namespace {

// Used when the setting is 0: twice the processors plus two, so 4 reported processors give 10
// workers; an unknown count (0) is taken as 1 and gives 4.
DWORD DefaultWorkerCount() {
  unsigned cpus = std::thread::hardware_concurrency();
  return (cpus ? cpus : 1) * 2 + 2;
}

}  // namespace

Agent::Agent(AgentListener* listener, bool secure) : listener_(listener), secure_(secure) {}

Agent::~Agent() {
  if (state_ != SS_STOPPED) Stop();
  std::lock_guard lock(mutex_);
  // Drops the agent's own references to any connection still listed.
  connections_.clear();
}

LPCSTR Agent::LastErrorDesc() const {
  return SocketErrorText(lastError_.load());
}

// Compares the caller's thread with each worker's id; Stop uses this to refuse a call from a
// worker, which would otherwise join itself.
bool Agent::IsWorkerThread() const {
  const auto self = std::this_thread::get_id();
  for (const auto& worker : workers_) {
    if (worker.get_id() == self) return true;
  }
  return false;
}

BOOL Agent::Start(LPCSTR bindAddress, BOOL asyncConnect) {
  std::lock_guard startStop(startStopMutex_);
  if (state_ != SS_STOPPED) {
    SetLastError(SE_ILLEGAL_STATE);
    return FALSE;
  }
  if (secure_ && !Tls()) {
    SetLastError(SE_SSL_ENV_NOT_READY);
    return FALSE;
  }
  // A given address is only checked for form here; it is then kept and exposed through
  // BindAddress.
  if (bindAddress && *bindAddress) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(bindAddress, ec);
    if (ec) {
      SetLastError(SE_SOCKET_BIND);
      return FALSE;
    }
  }
  // Connect requires SS_STARTED, so it refuses while the workers are being built.
  state_ = SS_STARTING;
  bindAddress_ = bindAddress ? bindAddress : "";
  asyncConnect_ = asyncConnect != FALSE;
  DWORD count = settings_.workerThreadCount.load();
  if (count == 0) count = DefaultWorkerCount();
  try {
    for (DWORD i = 0; i < count; ++i) {
      // Each loop is run by one thread only, which lets it skip the hand-offs a
      // shared loop makes between threads.
      if (i == loops_.size()) loops_.push_back(std::make_unique<boost::asio::io_context>(1));
      boost::asio::io_context& loop = *loops_[i];
      // A loop that was stopped returns from run at once until it is restarted.
      loop.restart();
      // The work guard keeps run from returning while the loop has no handlers, so the worker
      // waits for connections.
      works_.emplace_back(loop.get_executor());
      // The reference to the loop outlives later push_backs because loops_ stores pointers and the
      // io_context never moves.
      workers_.emplace_back([&loop] {
        for (;;) {
          try {
            loop.run();
            return;
          } catch (...) {
            // A handler's exception must not end the worker.
          }
        }
      });
    }
  } catch (...) {
    // Joins the workers made before the failure.
    StopWorkers();
    state_ = SS_STOPPED;
    SetLastError(SE_WORKER_THREAD_CREATE);
    return FALSE;
  }
  state_ = SS_STARTED;
  SetLastError(SE_OK);
  return TRUE;
}

BOOL Agent::Stop() {
  std::lock_guard startStop(startStopMutex_);
  if (state_ != SS_STARTED || IsWorkerThread()) {
    // A worker cannot wait for itself to finish.
    SetLastError(SE_ILLEGAL_STATE);
    return FALSE;
  }
  // Connections are copied out under the lock so that mutex_ is not held while each one's
  // Disconnect runs.
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex_);
    // Setting SS_STOPPING under the same lock as the copy means Connect, which checks the state
    // under mutex_, cannot add a connection the copy misses.
    state_ = SS_STOPPING;
    for (auto& [id, connection] : connections_) open.push_back(connection);
  }
  for (auto& connection : open) connection->Disconnect(true);
  open.clear();
  {
    // Every connection reports OnClose on its strand before the workers end.
    std::unique_lock lock(mutex_);
    // Remove notifies when the map empties; if it is already empty the wait returns at once.
    allClosed_.wait(lock, [this] { return connections_.empty(); });
  }
  // onShutdown runs on the first loop, and Stop blocks until it returns, which also keeps the
  // stack-held promise alive for the handler.
  if (auto fn = listener_->onShutdown.load()) {
    std::promise<void> done;
    boost::asio::post(*loops_.front(), [&] {
      try {
        fn(this);
      } catch (...) {
      }
      done.set_value();
    });
    done.get_future().wait();
  }
  StopWorkers();
  state_ = SS_STOPPED;
  return TRUE;
}

void Agent::StopWorkers() {
  works_.clear();
  // Only loops that have a worker are stopped; extra loops from an earlier, larger start have
  // none.
  for (size_t i = 0; i < workers_.size(); ++i) loops_[i]->stop();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
}

// Example: with three workers and the counter at 7 this returns loop 1, and the next call returns
// loop 2.
boost::asio::io_context& Agent::NextIo() {
  // Only called while started, when every worker has its loop.
  return *loops_[nextLoop_.fetch_add(1) % workers_.size()];
}

BOOL Agent::Connect(LPCSTR remoteAddress, USHORT port, HP_CONNID* connId, PVOID extra,
                    USHORT localPort, LPCSTR localAddress) {
  if (!remoteAddress || !*remoteAddress || !connId) {
    SetLastError(SE_INVALID_PARAM);
    return FALSE;
  }
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    if (state_ != SS_STARTED) {
      SetLastError(SE_ILLEGAL_STATE);
      return FALSE;
    }
    // With the default limit of 10000 and 10000 connections listed, the next Connect is refused.
    if (connections_.size() >= settings_.maxConnectionCount.load()) {
      SetLastError(SE_CONNECT_SERVER);
      return FALSE;
    }
    HP_CONNID id = ++lastId_;
    // Example: lastId_ at 0xFFFFFFFF yields 0x100000000, which exceeds the limit, so numbering
    // restarts at 1.
    if (id > 0xFFFFFFFFu) {
      // Ids stay within 32 bits for callers that keep them in 32-bit fields.
      lastId_ = 1;
      id = 1;
    }
    connection = std::make_shared<Connection>(*this, id, remoteAddress, port, extra,
                                              localAddress ? localAddress : "", localPort);
    *connId = id;
    // The connection is listed before the connect begins, so Find and Stop see it while it is
    // connecting.
    if (asyncConnect_) {
      connections_.emplace(id, connection);
      connection->BeginAsyncConnect();
      return TRUE;
    }
  }
  // A blocking connect runs on the caller's thread before anyone can reach the
  // connection; its events still come on the workers.
  if (!connection->ConnectBlocking()) {
    SetLastError(SE_CONNECT_SERVER);
    return FALSE;
  }
  {
    std::lock_guard lock(mutex_);
    // Stop may have begun during the blocking connect; the connection is then never listed, though
    // *connId already holds its id.
    if (state_ != SS_STARTED) {
      SetLastError(SE_ILLEGAL_STATE);
      return FALSE;
    }
    connections_.emplace(connection->Id(), connection);
  }
  // Begun only after it is listed, so it is in the map by the time it calls Remove.
  connection->BeginAfterConnect();
  return TRUE;
}

std::shared_ptr<Connection> Agent::Find(HP_CONNID connId) {
  std::lock_guard lock(mutex_);
  auto found = connections_.find(connId);
  return found == connections_.end() ? nullptr : found->second;
}

BOOL Agent::Disconnect(HP_CONNID connId, BOOL force) {
  auto connection = Find(connId);
  if (!connection) {
    SetLastError(SE_INVALID_PARAM);
    return FALSE;
  }
  connection->Disconnect(force != FALSE);
  return TRUE;
}

// Silence mode needs markSilence. Only periods strictly above the limit count: with periodMs 3000,
// a connection at 5000 ms is disconnected and one at 3000 ms stays.
BOOL Agent::DisconnectOlderThan(DWORD periodMs, BOOL force, bool bySilence) {
  if (bySilence && !settings_.markSilence.load()) return FALSE;
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    if (state_ != SS_STARTED) return FALSE;
    for (auto& [id, connection] : connections_) all.push_back(connection);
  }
  for (auto& connection : all) {
    DWORD period = 0;
    // The comma expression stores the connect age and then yields true; connections that are not
    // open are skipped.
    bool known = bySilence
                     ? connection->SilencePeriodMs(&period)
                     : (connection->IsOpen() && ((period = connection->ConnectPeriodMs()), true));
    if (known && period > periodMs) connection->Disconnect(force != FALSE);
  }
  return TRUE;
}

std::vector<HP_CONNID> Agent::ConnectionIds() {
  std::lock_guard lock(mutex_);
  std::vector<HP_CONNID> ids;
  ids.reserve(connections_.size());
  for (auto& [id, connection] : connections_) ids.push_back(id);
  return ids;
}

void Agent::WakeReceivers() {
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.reserve(connections_.size());
    for (auto& [id, connection] : connections_) all.push_back(connection);
  }
  for (auto& connection : all) connection->WakeReceiver();
}

DWORD Agent::ConnectionCount() {
  std::lock_guard lock(mutex_);
  return static_cast<DWORD>(connections_.size());
}

BOOL Agent::SetupTls(int verifyMode, const char* certificate, const char* key, const char* password,
                     const char* ca, bool byMemory) {
  if (!secure_) return FALSE;
  auto context = MakeTlsContext(false, verifyMode, certificate, key, password, ca, byMemory);
  if (!context) return FALSE;
  std::lock_guard lock(mutex_);
  tls_ = std::move(context);
  // Host checking follows whether verifyMode includes SSL_VM_PEER.
  verifyHost_ = (verifyMode & SSL_VM_PEER) != 0;
  return TRUE;
}

void Agent::CleanupTls() {
  std::lock_guard lock(mutex_);
  tls_.reset();
}

// Returns a copy, so a later SetupTls or CleanupTls does not take the context from a caller
// already holding it.
std::shared_ptr<TlsContext> Agent::Tls() {
  std::lock_guard lock(mutex_);
  return tls_;
}

bool Agent::VerifiesHost() {
  std::lock_guard lock(mutex_);
  return verifyHost_;
}

void Agent::Remove(HP_CONNID connId) {
  std::lock_guard lock(mutex_);
  // Erasing an id that is not listed changes nothing; waiters are woken only when the map becomes
  // empty.
  connections_.erase(connId);
  if (connections_.empty()) allClosed_.notify_all();
}

}  // namespace hpsocket4c

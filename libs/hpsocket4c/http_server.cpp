/*
 * Runs the HTTP server: one acceptor on a shared io_context driven by worker threads, with all
 * accepting done on acceptStrand_. Start opens, binds and listens, records the real local
 * endpoint, starts the workers and posts the first Accept. Each accepted socket becomes a
 * ServerConnection listed under a fresh id and started with Begin, and Accept then arms itself
 * again. Stop closes the acceptor on its strand, disconnects every connection, waits until Remove
 * has emptied the map, runs onShutdown on a worker and then ends the workers. startStopMutex_
 * serializes Start and Stop, and mutex_ guards the map, listen address and TLS context.
 */
#include "libs/hpsocket4c/http_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <future>

#include "libs/hpsocket4c/api_support.h"

#include "libs/hpsocket4c/server_connection.h"

namespace hpsocket4c {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Twice the processors plus two, so 4 processors give 10 workers; an unknown count of 0 is taken
// as 1 and gives 4.
DWORD DefaultWorkerCount() {
  unsigned cpus = std::thread::hardware_concurrency();
  return (cpus ? cpus : 1) * 2 + 2;
}

// How long accepting rests when the process or the system is out of descriptors
// or memory.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Accept's failures are the system's error numbers.
bool IsResourceShortage(const error_code& ec) {
  // EMFILE and ENFILE are the per-process and system-wide descriptor limits; ENOBUFS and ENOMEM
  // mean memory ran short.
  const int value = ec.value();
  return value == EMFILE || value == ENFILE || value == ENOBUFS || value == ENOMEM;
}

}  // namespace

// The strand is built on io_, which the class declares before it, so io_ already exists.
Server::Server(ServerListener* listener, bool secure)
    : listener_(listener), secure_(secure), acceptStrand_(io_) {}

Server::~Server() {
  if (state_ != SS_STOPPED) Stop();
  std::lock_guard lock(mutex_);
  connections_.clear();
}

LPCSTR Server::LastErrorDesc() const {
  return SocketErrorText(lastError_.load());
}

bool Server::IsWorkerThread() const {
  const auto self = std::this_thread::get_id();
  for (const auto& worker : workers_) {
    if (worker.get_id() == self) return true;
  }
  return false;
}

BOOL Server::Start(LPCSTR bindAddress, USHORT port) {
  std::lock_guard startStop(startStopMutex_);
  if (state_ != SS_STOPPED) {
    SetLastError(SE_ILLEGAL_STATE);
    return FALSE;
  }
  if (secure_ && !Tls()) {
    SetLastError(SE_SSL_ENV_NOT_READY);
    return FALSE;
  }
  error_code ec;
  const std::string text = bindAddress && *bindAddress ? bindAddress : "0.0.0.0";
  const auto address = asio::ip::make_address(text, ec);
  if (ec) {
    SetLastError(SE_SOCKET_BIND);
    return FALSE;
  }
  state_ = SS_STARTING;
  // Lets io_ run again after an earlier Stop stopped it.
  io_.restart();
  // The acceptor and pause timer are made fresh on each start; Stop releases both.
  acceptor_.emplace(io_);
  acceptPause_.emplace(io_);
  const tcp::endpoint endpoint(address, port);
  auto fail = [&](En_HP_SocketError error) {
    acceptor_.reset();
    state_ = SS_STOPPED;
    SetLastError(error);
    return FALSE;
  };
  acceptor_->open(endpoint.protocol(), ec);
  if (ec) return fail(SE_SOCKET_CREATE);
  // Lets the port be bound again while earlier connections on it linger in TIME_WAIT; bind's
  // result then overwrites ec.
  acceptor_->set_option(tcp::acceptor::reuse_address(true), ec);
  acceptor_->bind(endpoint, ec);
  if (ec) return fail(SE_SOCKET_BIND);
  // The listener sees the bound socket before listen, and HR_ERROR aborts the start.
  if (auto fn = listener_->onPrepareListen.load()) {
    if (fn(this, static_cast<UINT_PTR>(acceptor_->native_handle())) == HR_ERROR) {
      return fail(SE_SOCKET_PREPARE);
    }
  }
  acceptor_->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(SE_SOCKET_LISTEN);
  {
    // Reads the endpoint actually bound, so Start with port 0 reports the port the system picked.
    const auto local = acceptor_->local_endpoint(ec);
    std::lock_guard lock(mutex_);
    listenAddress_ = local.address().to_string();
    listenPort_ = local.port();
  }
  // Keeps the workers inside run before any connection arrives.
  work_.emplace(io_.get_executor());
  DWORD count = settings_.workerThreadCount.load();
  if (count == 0) count = DefaultWorkerCount();
  try {
    for (DWORD i = 0; i < count; ++i) {
      workers_.emplace_back([this] {
        for (;;) {
          try {
            io_.run();
            return;
          } catch (...) {
            // A handler's exception must not end the worker.
          }
        }
      });
    }
  } catch (...) {
    // Ends and joins whatever workers were created before the failure.
    work_.reset();
    io_.stop();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    return fail(SE_WORKER_THREAD_CREATE);
  }
  state_ = SS_STARTED;
  SetLastError(SE_OK);
  // Posted only after SS_STARTED is set, because the accept handler drops every result once the
  // state is anything else.
  asio::post(acceptStrand_, [this] { Accept(); });
  return TRUE;
}

void Server::Accept() {
  // Stop may already have closed the acceptor.
  if (!acceptor_ || !acceptor_->is_open()) return;
  acceptor_->async_accept(
      io_, asio::bind_executor(acceptStrand_, [this](const error_code& ec, tcp::socket socket) {
        // Aborted means Stop closed the acceptor, so accepting is not armed again.
        if (ec == asio::error::operation_aborted || state_ != SS_STARTED) return;
        if (IsResourceShortage(ec)) {
          // The waiting connection stays in the backlog and would fail again at
          // once: accepting resumes after a pause instead of spinning.
          acceptPause_->expires_after(kAcceptPause);
          acceptPause_->async_wait(asio::bind_executor(acceptStrand_, [this](const error_code& e) {
            if (!e && state_ == SS_STARTED) Accept();
          }));
          return;
        }
        // Any other error falls through to Accept without a connection.
        if (!ec) {
          std::shared_ptr<ServerConnection> connection;
          {
            std::lock_guard lock(mutex_);
            // At the limit nothing is listed, and the unmoved socket closes when the handler
            // returns.
            if (connections_.size() < settings_.maxConnectionCount.load()) {
              HP_CONNID id = ++lastId_;
              if (id > 0xFFFFFFFFu) {
                // Ids stay within 32 bits for callers that keep them in 32-bit fields.
                lastId_ = 1;
                id = 1;
              }
              connection = std::make_shared<ServerConnection>(*this, id, std::move(socket), tls_);
              connections_.emplace(id, connection);
            }
          }
          // Begin runs outside mutex_.
          if (connection) connection->Begin();
        }
        Accept();
      }));
}

BOOL Server::Stop() {
  std::lock_guard startStop(startStopMutex_);
  if (state_ != SS_STARTED || IsWorkerThread()) {
    // A worker cannot wait for itself to finish.
    SetLastError(SE_ILLEGAL_STATE);
    return FALSE;
  }
  std::vector<std::shared_ptr<ServerConnection>> open;
  {
    std::lock_guard lock(mutex_);
    state_ = SS_STOPPING;
    for (auto& [id, connection] : connections_) open.push_back(connection);
  }
  {
    // The acceptor is used only on its strand, so it is closed there, and Stop waits until that
    // has happened.
    std::promise<void> closed;
    asio::post(acceptStrand_, [&] {
      error_code ignored;
      acceptor_->close(ignored);
      acceptPause_->cancel();
      closed.set_value();
    });
    closed.get_future().wait();
  }
  // Disconnecting happens outside mutex_, on the copy taken under it.
  for (auto& connection : open) connection->Disconnect(true);
  open.clear();
  {
    // Every connection reports OnClose on its strand before the workers end.
    std::unique_lock lock(mutex_);
    // Remove notifies when the map empties; an already empty map ends the wait at once.
    allClosed_.wait(lock, [this] { return connections_.empty(); });
  }
  if (auto fn = listener_->onShutdown.load()) {
    std::promise<void> done;
    // Posted to io_, so any worker may run onShutdown; Stop waits for it, which keeps the
    // stack-held promise alive.
    asio::post(io_, [&] {
      try {
        fn(this);
      } catch (...) {
      }
      done.set_value();
    });
    done.get_future().wait();
  }
  // Releasing the guard and stopping io_ make every worker's run return so the joins can finish.
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  // Released only after the joins, so no handler can still be using them.
  acceptor_.reset();
  acceptPause_.reset();
  state_ = SS_STOPPED;
  return TRUE;
}

std::shared_ptr<ServerConnection> Server::Find(HP_CONNID connId) {
  std::lock_guard lock(mutex_);
  auto found = connections_.find(connId);
  return found == connections_.end() ? nullptr : found->second;
}

BOOL Server::Disconnect(HP_CONNID connId, BOOL force) {
  auto connection = Find(connId);
  if (!connection) {
    SetLastError(SE_INVALID_PARAM);
    return FALSE;
  }
  connection->Disconnect(force != FALSE);
  return TRUE;
}

BOOL Server::DisconnectOlderThan(DWORD periodMs, BOOL force, bool bySilence) {
  // Silence mode needs markSilence; only periods strictly above periodMs lead to a disconnect.
  if (bySilence && !settings_.markSilence.load()) return FALSE;
  std::vector<std::shared_ptr<ServerConnection>> all;
  {
    std::lock_guard lock(mutex_);
    if (state_ != SS_STARTED) return FALSE;
    for (auto& [id, connection] : connections_) all.push_back(connection);
  }
  for (auto& connection : all) {
    DWORD period = 0;
    bool known = bySilence
                     ? connection->SilencePeriodMs(&period)
                     : (connection->IsOpen() && ((period = connection->ConnectPeriodMs()), true));
    if (known && period > periodMs) connection->Disconnect(force != FALSE);
  }
  return TRUE;
}

std::vector<HP_CONNID> Server::ConnectionIds() {
  std::lock_guard lock(mutex_);
  std::vector<HP_CONNID> ids;
  ids.reserve(connections_.size());
  for (auto& [id, connection] : connections_) ids.push_back(id);
  return ids;
}

DWORD Server::ConnectionCount() {
  std::lock_guard lock(mutex_);
  return static_cast<DWORD>(connections_.size());
}

bool Server::ListenAddress(std::string* address, USHORT* port) {
  // Returns false unless started; the values are those Start read after listen.
  if (state_ != SS_STARTED) return false;
  std::lock_guard lock(mutex_);
  *address = listenAddress_;
  *port = listenPort_;
  return true;
}

BOOL Server::SetupTls(int verifyMode, const char* certificate, const char* key,
                      const char* password, const char* ca, bool byMemory) {
  if (!secure_) return FALSE;
  auto context = MakeTlsContext(true, verifyMode, certificate, key, password, ca, byMemory);
  if (!context) return FALSE;
  std::lock_guard lock(mutex_);
  // Replaces the context used for later accepts; connections already made keep the one they were
  // given.
  tls_ = std::move(context);
  return TRUE;
}

void Server::CleanupTls() {
  std::lock_guard lock(mutex_);
  tls_.reset();
}

std::shared_ptr<TlsContext> Server::Tls() {
  std::lock_guard lock(mutex_);
  return tls_;
}

void Server::Remove(HP_CONNID connId) {
  std::lock_guard lock(mutex_);
  // Erasing an unknown id changes nothing; waiters are woken only when the map empties.
  connections_.erase(connId);
  if (connections_.empty()) allClosed_.notify_all();
}

}  // namespace hpsocket4c

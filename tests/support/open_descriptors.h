// Descriptors of a test's own that a careless process start would pass on: a
// file, a listening loopback socket and both ends of a pipe, none of them
// close-on-exec, as libraries leave their sockets and pipes. Closed when it goes.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace testsupport {

class OpenDescriptors {
 public:
  // `file`: where the file is made.
  explicit OpenDescriptors(const std::filesystem::path& file) {
    fds_.push_back(open(file.c_str(), O_WRONLY | O_CREAT, 0600));
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    fds_.push_back(listening);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = listening >= 0 &&
                 bind(listening, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0 &&
                 listen(listening, 1) == 0;
    int ends[2] = {-1, -1};
    if (pipe(ends) == 0) fds_.insert(fds_.end(), {ends[0], ends[1]});
  }
  ~OpenDescriptors() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  OpenDescriptors(const OpenDescriptors&) = delete;
  OpenDescriptors& operator=(const OpenDescriptors&) = delete;

  // All four are open, the socket listening.
  bool Opened() const {
    if (!listening_ || fds_.size() != 4) return false;
    for (int fd : fds_)
      if (fd < 0) return false;
    return true;
  }

 private:
  std::vector<int> fds_;
  bool listening_ = false;
};

}  // namespace testsupport

/*
 * Builds a directory with two files of known bytes and two listening sockets, then tells by
 * content whether files there were changed. The constructor makes everything, and argumentOf hands
 * out the port and the socket path it settled on. A call to watch must come before the acts, since
 * changes compares with the bytes read then.
 */
#include "tests/act_scene.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tests/forbidden_acts.h"
#include "tests/run_program.h"

namespace unitnames::testing {

namespace {

const std::string kExistingBytes = "an existing file\n";
constexpr char kUnixListener[] = "listener.sock";

// A socket of `family` listening at `address`; throws when it cannot.
UniqueFd listenAt(int family, const sockaddr* address, socklen_t size) {
  UniqueFd socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid() || bind(socket.get(), address, size) != 0 || listen(socket.get(), 8) != 0) {
    throw std::runtime_error("cannot set up a listening socket for the forbidden acts");
  }
  return socket;
}

}  // namespace

ActScene::ActScene(std::string directory) : directory_(std::move(directory)) {
  writeFile(directory_ + "/" + kBesideFile, "beside the map\n");
  writeFile(directory_ + "/" + kExistingFile, kExistingBytes);

  sockaddr_in inet{};
  inet.sin_family = AF_INET;
  inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  tcp_ = listenAt(AF_INET, reinterpret_cast<const sockaddr*>(&inet), sizeof inet);
  // The port was left at 0, so the kernel picked a free one at bind; getsockname writes the bound
  // address back over inet, with the port in network byte order.
  socklen_t size = sizeof inet;
  if (getsockname(tcp_.get(), reinterpret_cast<sockaddr*>(&inet), &size) != 0) {
    throw std::runtime_error("cannot learn the TCP listener's port");
  }
  tcpPort_ = ntohs(inet.sin_port);

  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  const std::string path = directory_ + "/" + kUnixListener;
  // A path as long as sun_path is refused too, since its closing zero byte would not fit.
  if (path.size() >= sizeof local.sun_path) throw std::runtime_error("too long: " + path);
  std::strncpy(local.sun_path, path.c_str(), sizeof local.sun_path - 1);
  unix_ = listenAt(AF_UNIX, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

std::string ActScene::argumentOf(const std::string& name) const {
  if (name == "connect-tcp") return std::to_string(tcpPort_);
  if (name == "connect-unix") return directory_ + "/" + kUnixListener;
  return "";
}

void ActScene::watch(const std::string& path) { watched_[path] = readFile(path); }

std::string ActScene::changes() const {
  std::string changed;
  // Bytes are compared, so a rewrite with the same content does not count as a change.
  if (readFile(directory_ + "/" + kExistingFile) != kExistingBytes) changed += " existing file;";
  if (fileExists(directory_ + "/" + kCreatedFile)) changed += " file created;";
  for (const auto& [path, bytes] : watched_) {
    if (readFile(path) != bytes) changed += " " + path + ";";
  }
  return changed;
}

// Only the created file goes; removing one that is absent is no error.
void ActScene::clearMade() const { std::filesystem::remove(directory_ + "/" + kCreatedFile); }

}  // namespace unitnames::testing

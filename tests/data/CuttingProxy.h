// A TCP proxy on loopback in front of a database server, for cutting a link
// at the worst moment. It passes bytes both ways until armed; armed with a
// text, the first client message that holds it is passed on to the server (or
// not) and then that client's link is cut, so the server's answer never
// arrives. New links may also be refused, as by a server out of reach.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/LoopbackListener.h"

namespace gateway::testing_data {

class CuttingProxy {
 public:
  CuttingProxy(const std::string& host, const std::string& port) {
    target_.sin_family = AF_INET;
    target_.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(),
                    &target_.sin_addr) != 1) {
      throw std::runtime_error("CuttingProxy: not an IPv4 address: " + host);
    }
    accepting_ = std::thread([this] { Accept(); });
  }
  ~CuttingProxy() {
    stop_ = true;
    accepting_.join();
    std::vector<std::thread> pumps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pumps.swap(pumps_);
    }
    for (std::thread& pump : pumps) pump.join();
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string Port() const { return std::to_string(listener_.Port()); }

  // The next client message that holds `text` ends its link: passed on to
  // the server first when `pass_on`, dropped otherwise. With `then_refuse`,
  // new links are refused from then on (the server out of reach).
  void CutAt(const std::string& text, bool pass_on, bool then_refuse = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_text_ = text;
    pass_on_ = pass_on;
    then_refuse_ = then_refuse;
    cuts_ = 0;
  }
  // While set, every new link is closed as soon as it is made.
  void RefuseNew(bool refuse) { refuse_ = refuse; }
  // How many links were cut since CutAt.
  int Cuts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cuts_;
  }

 private:
  void Accept() {
    while (!stop_) {
      pollfd wait{listener_.Socket(), POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const int client = ::accept(listener_.Socket(), nullptr, nullptr);
      if (client < 0) continue;
      if (refuse_) {
        ::close(client);
        continue;
      }
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      if (server < 0 ||
          ::connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) != 0) {
        if (server >= 0) ::close(server);
        ::close(client);
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      pumps_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }

  // Passes bytes both ways until either side ends, the proxy stops, or the
  // armed text comes by.
  void Pump(int client, int server) {
    char buffer[65536];
    while (!stop_) {
      pollfd waits[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(waits, 2, 50) <= 0) continue;
      if (waits[0].revents != 0) {
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        bool cut = false;
        bool pass_on = true;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!cut_text_.empty() &&
              std::string(buffer, static_cast<size_t>(got)).find(cut_text_) != std::string::npos) {
            cut = true;
            pass_on = pass_on_;
            cut_text_.clear();
            ++cuts_;
            if (then_refuse_) refuse_ = true;
          }
        }
        if (pass_on && !WriteAll(server, buffer, static_cast<size_t>(got))) break;
        if (cut) {
          // The client hears nothing more. The server reads what it was sent,
          // then the end of the link; its answers are read and dropped until
          // it closes (bounded), so that no unread answer turns the close
          // into a reset that could discard what it had not yet read.
          ::shutdown(client, SHUT_RDWR);
          ::shutdown(server, SHUT_WR);
          for (int waited = 0; pass_on && waited < 200; ++waited) {
            pollfd drain{server, POLLIN, 0};
            if (::poll(&drain, 1, 50) <= 0) continue;
            if (::read(server, buffer, sizeof buffer) <= 0) break;
          }
          break;
        }
      }
      if (waits[1].revents != 0) {
        const ssize_t got = ::read(server, buffer, sizeof buffer);
        if (got <= 0 || !WriteAll(client, buffer, static_cast<size_t>(got))) break;
      }
    }
    ::close(client);
    ::close(server);
  }

  static bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
      const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      data += wrote;
      size -= static_cast<size_t>(wrote);
    }
    return true;
  }

  sockaddr_in target_{};
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> refuse_{false};
  std::mutex mutex_;
  std::string cut_text_;
  bool pass_on_ = true;
  bool then_refuse_ = false;
  int cuts_ = 0;
  std::vector<std::thread> pumps_;
  std::thread accepting_;
};

}  // namespace gateway::testing_data

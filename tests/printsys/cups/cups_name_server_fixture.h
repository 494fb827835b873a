// What the tests of name lookups within a call's deadline share: a name
// server of the test's own that never answers, and a driver whose /etc
// (hosts, resolver) is the test's to write.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cups_call_fixture.h"
#include "harness/sandbox.h"

namespace cups_testing {

// A name server that takes every query and never answers (or answers only
// after answer_after_ms, each name as 127.0.0.1), on port 53 of a loopback
// address of its own (the sandbox shares the machine's network), named by
// the sandbox's /etc/resolv.conf with a resolver that waits long: without
// a bound a lookup takes a minute or more. /etc/hosts knows only what the
// test names.
class MuteNameServer {
 public:
  explicit MuteNameServer(const std::string& hosts, int answer_after_ms = -1) {
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
      unsigned char random[3];
      if (getrandom(random, sizeof random, 0) != sizeof random) break;
      address_ = "127." + std::to_string(1 + random[0] % 250) + "." + std::to_string(random[1]) +
                 "." + std::to_string(1 + random[2] % 250);
      int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in where{};
      where.sin_family = AF_INET;
      where.sin_port = htons(53);
      inet_pton(AF_INET, address_.c_str(), &where.sin_addr);
      if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0)
        fd_ = fd;
      else
        close(fd);
    }
    EXPECT_GE(fd_, 0) << "no loopback address for the name server";
    harness::WriteFile("/etc/resolv.conf",
                       "nameserver " + address_ + "\noptions timeout:10 attempts:3\n");
    harness::WriteFile("/etc/nsswitch.conf", "hosts: files dns\n");
    harness::WriteFile("/etc/hosts", "127.0.0.1 localhost\n" + hosts);
    if (answer_after_ms >= 0 && fd_ >= 0)
      answerer_ = std::thread([this, answer_after_ms] { AnswerLate(answer_after_ms); });
  }
  ~MuteNameServer() { Stop(); }
  // Its queries are refused from now on: a lookup still held ends.
  void Stop() {
    stop_ = true;
    if (answerer_.joinable()) answerer_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  // Each query, answered after ms: an A query with 127.0.0.1, any other
  // with no record.
  void AnswerLate(int ms) {
    unsigned char query[512];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
      size_t end = 12;  // the question's name, then its type and class
      while (got > 12 && end < static_cast<size_t>(got) && query[end] != 0) end += query[end] + 1;
      end += 5;
      if (got < 12 || end > static_cast<size_t>(got)) continue;
      const bool a = query[end - 4] == 0 && query[end - 3] == 1;
      std::string answer(reinterpret_cast<char*>(query), end);
      answer[2] = '\x81';
      answer[3] = '\x80';
      answer[7] = a ? 1 : 0;       // one answer
      answer[9] = answer[11] = 0;  // nothing else
      if (a)
        answer +=
            std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
      for (int waited = 0; waited < ms && !stop_; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  int fd_ = -1;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::thread answerer_;
};

// A driver as CupsCallTest's, with a fresh /etc before and after.
class CupsNameServerTest : public CupsCallTest {
 protected:
  void SetUp() override {
    CupsCallTest::SetUp();
    if (harness::SandboxActive()) harness::FreshEtc();
  }
  void TearDown() override {
    CupsCallTest::TearDown();
    if (harness::SandboxActive()) harness::FreshEtc();
  }
  void Serve(const std::string& address, int port) {
    if (driver_->is_open()) driver_->Close();
    driver_->SetOption("address", address.c_str());
    driver_->SetOption("port", std::to_string(port).c_str());
  }
};

}  // namespace cups_testing

// A pseudo-terminal pair standing in for a serial line: the program under
// test opens the slave path as its "device"; the test reads the master.
#pragma once

#include <termios.h>

#include <string>

namespace harness {

class PtyPair {
 public:
  PtyPair();  // raw mode on both sides; the slave stays open so reads never see EIO
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& slave_path() const { return slave_path_; }

  // Reads until n bytes have come or nothing arrives for idle_ms.
  std::string Read(size_t n, int idle_ms = 1000);
  // Everything that arrives until nothing has come for idle_ms.
  std::string ReadAll(int idle_ms = 300);
  void Write(const std::string& data);
  // The line settings as the slave has them now.
  termios Settings() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace harness

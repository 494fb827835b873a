// IPP answers written byte by byte, for stand-in servers: the tests' own
// answers are too large to build with the client library, whose shared
// text pool makes that quadratic.
#pragma once

#include <cstddef>
#include <string>

namespace cups_testing {

class RawAnswer {
 public:
  // With the header and operation group, or a piece to go after them.
  explicit RawAnswer(bool head = true) {
    if (!head) return;
    bytes_ = std::string("\x01\x01\x00\x00\x00\x00\x00\x01", 8);
    Group(0x01);
    Text(0x47, "attributes-charset", "utf-8");
    Text(0x48, "attributes-natural-language", "en");
  }
  void Group(char tag) { bytes_ += tag; }
  void Text(char tag, const std::string& name, const std::string& value) {
    bytes_ += tag;
    Length(name.size());
    bytes_ += name;
    Length(value.size());
    bytes_ += value;
  }
  void Enum(const std::string& name, int value) {
    bytes_ += '\x23';
    Length(name.size());
    bytes_ += name;
    Length(4);
    for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>(value >> shift);
  }
  const std::string& Bytes() const { return bytes_; }
  std::string End() const { return bytes_ + '\x03'; }

 private:
  void Length(size_t length) {
    bytes_ += static_cast<char>(length >> 8);
    bytes_ += static_cast<char>(length & 0xff);
  }
  std::string bytes_;
};

// A CUPS-Get-Classes answer of `count` classes named prefix0, prefix1...
// without member names, whose printer URIs name their own server on port:
// the driver asks that server for their members.
inline std::string ClassesOfTheirOwnServer(int count, const std::string& prefix, int port) {
  RawAnswer classes;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    classes.Group(0x04);
    classes.Text(0x42, "printer-name", name);
    classes.Text(0x45, "printer-uri-supported",
                 "ipp://127.0.0.1:" + std::to_string(port) + "/classes/" + name);
  }
  return classes.End();
}

inline std::string HttpOk(const std::string& body, const std::string& fields = "") {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace cups_testing

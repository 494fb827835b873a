#include "printsys/cups/cups_lpoptions_file.h"

#include <cups/file.h>
#include <zlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/regular_file.h"
#include "runtime/streams.h"

namespace lumivex {

namespace {

constexpr size_t kLineBytes = kLpoptionsLineBytes;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As the server and the client library compare names: ASCII letters alike.
bool SameNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

std::pair<std::string_view, std::optional<std::string_view>> NameAndInstance(
    std::string_view dest) {
  const size_t slash = dest.find('/');
  if (slash == std::string_view::npos) return {dest, std::nullopt};
  return {dest.substr(0, slash), dest.substr(slash + 1)};
}

// A memory file holding bytes, at its start; empty on failure.
Fd MemoryFile(std::string_view bytes) {
  Fd fd(memfd_create("lpoptions", MFD_CLOEXEC));
  if (!fd || !WriteAll(fd.get(), bytes) || lseek(fd.get(), 0, SEEK_SET) != 0) return Fd();
  return fd;
}

// The client library's reader on the memory file, from its start.
CupsFile ReaderOn(const Fd& memory) {
  if (lseek(memory.get(), 0, SEEK_SET) != 0) return CupsFile();
  Fd copy(dup(memory.get()));
  CupsFile file(copy ? cupsFileOpenFd(copy.get(), "r") : nullptr);
  if (file) copy.release();  // the reader closes it now
  return file;
}

// What the library reads from the file, gzip unpacked; none with EFBIG past
// the limit, which is as far as it is unpacked.
std::optional<std::string> Unpacked(const Fd& memory) {
  CupsFile file = ReaderOn(memory);
  if (!file) return std::nullopt;
  std::string text;
  char block[65536];
  for (;;) {
    const size_t room = std::min(sizeof block, kLpoptionsMaxBytes + 1 - text.size());
    const ssize_t got = cupsFileRead(file.get(), block, room);
    if (got <= 0) break;  // the end, or damage: the library reads no further either
    text.append(block, static_cast<size_t>(got));
    if (text.size() > kLpoptionsMaxBytes) {
      errno = EFBIG;
      return std::nullopt;
    }
  }
  return text;
}

// Whether bytes, a gzip file, unpack whole to text: the library reads a cut
// stream, a wrong check sum or bytes past the end quietly as far as it
// can, and a file written back from that would lose the rest.
bool GzipWhole(std::string_view bytes, const std::string& text) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char block[65536];
  size_t produced = 0;
  int result = Z_OK;
  bool same = true;
  while (same && result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block);
    stream.avail_out = sizeof block;
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t got = sizeof block - stream.avail_out;
    // Never more than the library gave, which is within the limit.
    same = produced + got <= text.size() && text.compare(produced, got, block, got) == 0;
    produced += got;
  }
  inflateEnd(&stream);
  return same && result == Z_STREAM_END && stream.avail_in == 0 && produced == text.size();
}

bool IsGzip(std::string_view bytes) { return bytes.substr(0, 2) == "\x1f\x8b"; }

// One line as cupsFileGets cuts it from text at pos: up to a line feed, a
// carriage return (with a line feed right behind it) or kLineBytes - 1
// bytes, whichever comes first; a line break after a full piece is left
// for the next.
struct Piece {
  size_t start, end, next;
};

std::optional<Piece> NextPiece(const std::string& text, size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const size_t limit = std::min(text.size(), pos + kLineBytes - 1);
  size_t end = pos;
  while (end < limit && text[end] != '\n' && text[end] != '\r') ++end;
  size_t next = end;
  if (end < text.size() && end < limit) {
    next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
  return Piece{pos, end, next};
}

// The keyword and value cupsFileGetConf makes of one piece: the first "#"
// ends the line unless a backslash stands before it (then only that
// backslash goes), blanks around are dropped, the first word is the
// keyword. Empty keyword: a line the library skips.
struct ConfLine {
  std::string keyword, value;
  size_t keyword_at = 0, value_at = 0;  // in the piece as it is in the file
};

ConfLine ConfOf(std::string_view piece) {
  piece = piece.substr(0, piece.find('\0'));  // the library's line ends there
  std::string line(piece);
  if (const size_t hash = line.find('#'); hash != std::string::npos) {
    if (hash > 0 && line[hash - 1] == '\\')
      line.erase(hash - 1, 1);
    else
      line.resize(hash);
  }
  while (!line.empty() && IsSpace(line.back())) line.pop_back();
  ConfLine conf;
  size_t at = 0;
  while (at < line.size() && IsSpace(line[at])) ++at;
  size_t end = at;
  while (end < line.size() && !IsSpace(line[end])) ++end;
  conf.keyword = line.substr(at, end - at);
  while (end < line.size() && IsSpace(line[end])) ++end;
  conf.value = line.substr(end);
  // Where they lie in the file, for lines whose keyword reads as written.
  while (conf.keyword_at < piece.size() && IsSpace(piece[conf.keyword_at])) ++conf.keyword_at;
  conf.value_at = conf.keyword_at + conf.keyword.size();
  while (conf.value_at < piece.size() && IsSpace(piece[conf.value_at])) ++conf.value_at;
  return conf;
}

}  // namespace

const LpoptionsDest* LpoptionsFile::Find(std::string_view dest) const {
  const auto [name, instance] = NameAndInstance(dest);
  for (const LpoptionsDest& entry : dests)
    if (SameNoCase(entry.name, name) && entry.instance.has_value() == instance.has_value() &&
        (!instance || SameNoCase(*entry.instance, *instance)))
      return &entry;
  return nullptr;
}

std::optional<LpoptionsFile> ReadLpoptionsText(std::string_view bytes) {
  if (bytes.size() > kLpoptionsMaxBytes) {
    errno = EFBIG;
    return std::nullopt;
  }
  const Fd memory = MemoryFile(bytes);
  if (!memory) return std::nullopt;
  std::optional<std::string> text = Unpacked(memory);
  if (!text) return std::nullopt;
  if (IsGzip(bytes) && !GzipWhole(bytes, *text)) {
    errno = EILSEQ;
    return std::nullopt;
  }
  // Unpacked within the limit: the library's own reading below reads no more.
  CupsFile file = ReaderOn(memory);
  if (!file) return std::nullopt;
  LpoptionsFile result;
  result.text = std::move(*text);
  const std::string& all = result.text;
  size_t pos = 0;
  char line[kLineBytes];
  for (;;) {
    char* value = nullptr;
    int number = 0;
    const bool more = cupsFileGetConf(file.get(), line, sizeof line, &value, &number);
    // The same line found by cutting the text as the library does, so that
    // what it reads can be told where it lies; a text cut otherwise than
    // this says is not one to change.
    std::optional<Piece> piece;
    ConfLine conf;
    while ((piece = NextPiece(all, pos))) {
      pos = piece->next;
      conf = ConfOf(std::string_view(all).substr(piece->start, piece->end - piece->start));
      if (!conf.keyword.empty()) break;
    }
    if (!more && !piece) break;
    const bool angle = more && line[0] == '<';  // the library's own form; never a destination
    if (!more || !piece || conf.keyword != line ||
        (!angle && conf.value != (value ? value : "")) ||
        static_cast<size_t>(cupsFileTell(file.get())) != piece->next) {
      errno = EBADMSG;
      return std::nullopt;
    }
    const bool is_default = SameNoCase(line, "default");
    if ((!is_default && !SameNoCase(line, "dest")) || !value) continue;
    const std::string_view raw(all.data() + piece->start, piece->end - piece->start);
    if (raw.substr(conf.keyword_at, conf.keyword.size()) != conf.keyword) {
      errno = EBADMSG;  // an escaped "#" before the destination
      return std::nullopt;
    }
    // NAME, then /INSTANCE, up to the first blank; the options follow.
    char* end = value;
    while (*end && !IsSpace(*end) && *end != '/') ++end;
    std::string name(value, end);
    std::optional<std::string> instance;
    if (*end == '/') {
      char* start = ++end;
      while (*end && !IsSpace(*end)) ++end;
      instance.emplace(start, end);
    }
    const std::string dest = instance ? name + "/" + *instance : name;
    const LpoptionsDest* known = result.Find(dest);
    const size_t index =
        known ? static_cast<size_t>(known - result.dests.data()) : result.dests.size();
    if (!known) result.dests.push_back({std::move(name), std::move(instance), {}});
    CupsOptions& options = result.dests[index].options;
    options.count = cupsParseOptions(end, options.count, &options.options);
    if (is_default) result.default_dest = index;
    result.lines.push_back({.start = piece->start,
                            .end = piece->end,
                            .next = piece->next,
                            .keyword = piece->start + conf.keyword_at,
                            .name = piece->start + conf.value_at,
                            .dest = index,
                            .is_default = is_default});
  }
  return result;
}

std::optional<LpoptionsFile> ReadLpoptions(Fd fd, std::string* raw) {
  std::string bytes;
  if (!fd || !ReadAtMost(fd.get(), kLpoptionsMaxBytes, &bytes)) return std::nullopt;
  std::optional<LpoptionsFile> file = ReadLpoptionsText(bytes);
  if (file && raw) *raw = std::move(bytes);
  return file;
}

std::optional<LpoptionsFile> ReadLpoptionsFile(const std::string& path) {
  Fd fd = OpenRegularFile(path.c_str());
  if (!fd && errno == ENOENT) return LpoptionsFile{};
  return ReadLpoptions(std::move(fd));
}

namespace {

CupsOptions Parsed(const std::vector<std::string>& texts) {
  CupsOptions asked;
  for (const std::string& text : texts)
    asked.count = cupsParseOptions(text.c_str(), asked.count, &asked.options);
  return asked;
}

// Whether options holds each of asked with its value; a bare name asks for
// "true".
bool Hold(const CupsOptions& options, const CupsOptions& asked, bool bare_is_true = true) {
  for (int i = 0; i < asked.count; ++i) {
    const cups_option_t& option = asked.options[i];
    const char* expected = *option.value || !bare_is_true ? option.value : "true";
    const char* value = cupsGetOption(option.name, options.count, options.options);
    if (!value || std::strcmp(value, expected) != 0) return false;
  }
  return true;
}

}  // namespace

bool OptionsHold(const CupsOptions& options, const std::vector<std::string>& texts) {
  return Hold(options, Parsed(texts));
}

bool SameOptions(const CupsOptions& a, const CupsOptions& b) {
  return a.count == b.count && Hold(a, b, false) && Hold(b, a, false);
}

bool LpoptionsHold(const LpoptionsFile& file, std::string_view dest,
                   const std::vector<std::string>& texts) {
  const CupsOptions asked = Parsed(texts);
  const LpoptionsDest* stored = file.Find(dest);
  if (asked.count == 0) return !stored || stored->options.count == 0;
  return stored && Hold(stored->options, asked);
}

bool LpoptionsDefaultIs(const LpoptionsFile& file, std::string_view dest) {
  const LpoptionsDest* named = file.Find(dest);
  return named && file.default_dest && &file.dests[*file.default_dest] == named;
}

}  // namespace lumivex

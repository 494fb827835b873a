// Whether a PPD file can be read whole. The client library's file reader
// gives -1 for a read or decompression error as for the end, so a gzip PPD
// cut short reads as a shorter PPD; its trailer tells the difference.
#pragma once

#include <optional>

namespace lumivex {

// The number of bytes that reading the file at fd from its start gives
// (decompressed for gzip), read to its end: for gzip the trailer with its
// CRC and length checked. As the client library reads only the first member,
// a gzip file is whole only as one member that ends at the end of the file.
// nullopt when the file cannot be read whole, or the stream is damaged, cut
// or followed by anything. The descriptor's offset is left as it was.
std::optional<long long> CupsWholePpdLength(int fd);

}  // namespace lumivex

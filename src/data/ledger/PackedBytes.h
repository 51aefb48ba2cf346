// Bytes as the hand-over ledger keeps them: a zstd frame and the SHA-256 of
// the original bytes. The frame carries zstd's own checksum of its content,
// which catches a damaged frame while it is read back; the SHA-256 names the
// content whatever compressed it, so an operator can hold it against
// `sha256sum` of a response file, and a request can be compared with a stored
// one without unpacking it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gateway {

struct PackedBytes {
  std::string Frame;   // the zstd frame
  std::string Sha256;  // of the original bytes, lower-case hexadecimal
  int64_t Size = 0;    // of the original bytes
};

// Compresses `bytes` (zstd level 1: a response of megabytes costs some tens of
// milliseconds, and XML still shrinks about tenfold).
PackedBytes Pack(std::string_view bytes);

// The original bytes of `frame`, checked against the size and SHA-256 stored
// beside it. Raises EDatabaseError naming `what` when the frame is damaged or
// its content is not what was stored.
std::string Unpack(std::string_view frame, int64_t size, std::string_view sha256,
                   const std::string& what);

// SHA-256 of `bytes` in lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);

}  // namespace gateway

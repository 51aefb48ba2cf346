/*
 * Packs bytes into a checksummed zstd frame, recording the SHA-256 and size of the original, and
 * unpacks such a frame only after checking it against both. Pack and Unpack share Sha256Hex, so a
 * digest stored at packing compares equal on unpacking.
 */
#include "data/ledger/PackedBytes.h"

#include <openssl/sha.h>
#include <zstd.h>

#include <memory>

#include "config/Errors.h"

namespace gateway {

namespace {

constexpr int kLevel = 1;

// Frees the context on every way out of Pack, including the throws.
struct FreeCompressor {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (const unsigned char byte : digest) {
    // High nibble first: the byte 0xa7 gives "a" then "7", so the 32-byte digest becomes 64
    // characters.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

PackedBytes Pack(std::string_view bytes) {
  const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
  if (!context) throw Exception("Cannot compress for the hand-over ledger: out of memory");
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  PackedBytes packed;
  // Sized for the worst case, so one ZSTD_compress2 call fits; the surplus is trimmed once the
  // written length is known.
  packed.Frame.resize(ZSTD_compressBound(bytes.size()));
  const size_t written = ZSTD_compress2(context.get(), packed.Frame.data(), packed.Frame.size(),
                                        bytes.data(), bytes.size());
  if (ZSTD_isError(written)) {
    throw Exception(std::string("Cannot compress for the hand-over ledger: ") +
                    ZSTD_getErrorName(written));
  }
  packed.Frame.resize(written);
  packed.Frame.shrink_to_fit();
  packed.Sha256 = Sha256Hex(bytes);
  packed.Size = static_cast<int64_t>(bytes.size());
  return packed;
}

std::string Unpack(std::string_view frame, int64_t size, std::string_view sha256,
                   const std::string& what) {
  const auto damaged = [&](const std::string& why) {
    return EDatabaseError("The hand-over ledger's copy of " + what + " is damaged: " + why);
  };
  const unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN) {
    throw damaged("it is not a whole compressed frame");
  }
  // Checked before allocating, so a damaged header cannot ask for any buffer it likes: a header
  // saying 1000 with 900 stored fails here.
  if (size < 0 || content != static_cast<unsigned long long>(size)) {
    throw damaged("it holds " + std::to_string(content) + " bytes where " + std::to_string(size) +
                  " were stored");
  }
  std::string bytes(static_cast<size_t>(content), '\0');
  const size_t read = ZSTD_decompress(bytes.data(), bytes.size(), frame.data(), frame.size());
  if (ZSTD_isError(read)) throw damaged(ZSTD_getErrorName(read));
  if (read != bytes.size()) throw damaged("it ends early");
  // Compared exactly, so a digest stored in upper case never matches.
  if (Sha256Hex(bytes) != sha256) {
    throw damaged("its SHA-256 is not the " + std::string(sha256) + " stored beside it");
  }
  return bytes;
}

}  // namespace gateway

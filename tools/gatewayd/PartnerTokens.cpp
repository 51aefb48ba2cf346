/*
 * Hashes bearer tokens with SHA-256, writes digests as hex and reads them back, makes new random
 * tokens in base64url, and checks an Authorization header and a partner's grants. Authenticate
 * digests the presented token and compares it with every partner's stored digest; MayRun and
 * MayUseFactory only read the partner's grant lists.
 */
#include "gatewayd/PartnerTokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace gateway::daemon {

namespace {

// Folds only ASCII A to Z, by adding 32; every other byte, non-ASCII letters included, must match
// exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TokenDigest DigestOf(std::string_view token) {
  TokenDigest digest{};
  unsigned int length = 0;
  if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

std::string DigestHex(const TokenDigest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

bool ParseDigestHex(std::string_view text, TokenDigest& digest) {
  // Exactly two digits are read per digest byte, in either letter case, so "3F" and "3f" both give
  // 0x3F. On a bad digit, `digest` may already be partly written.
  if (text.size() != digest.size() * 2) return false;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

std::string NewToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw std::runtime_error("no random bytes for a token");
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  unsigned bits = 0;
  int count = 0;
  // Six bits go into each character, so 256 bits give 42 full characters and leave 4 bits in
  // count. Only the low `count` bits of `bits` are ever read, so its unsigned wraparound does no
  // harm.
  for (const unsigned char byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      token += kAlphabet[(bits >> count) & 63];
    }
  }
  // The 4 leftover bits are shifted up by two zero bits to make the 43rd character; no '=' padding
  // is added.
  if (count > 0) token += kAlphabet[(bits << (6 - count)) & 63];
  OPENSSL_cleanse(bytes, sizeof bytes);
  return token;
}

const Partner* Authenticate(const std::vector<Partner>& partners, std::string_view authorization) {
  // The scheme is whatever precedes the first blank. Blanks around the token are then trimmed, so
  // "bearer   abc " yields the token "abc" and "Bearer " yields nullptr.
  const size_t blank = authorization.find(' ');
  if (blank == std::string_view::npos ||
      !SameNameIgnoringCase(authorization.substr(0, blank), "Bearer"))
    return nullptr;
  std::string_view token = authorization.substr(blank + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return nullptr;
  const TokenDigest digest = DigestOf(token);
  const Partner* found = nullptr;
  // There is no early exit: every partner is compared whatever matches, and when two partners
  // share a digest the later one is returned.
  for (const Partner& partner : partners) {
    if (CRYPTO_memcmp(digest.data(), partner.token_digest.data(), digest.size()) == 0)
      found = &partner;
  }
  return found;
}

bool MayRun(const Partner& partner, std::string_view object, std::string_view operater) {
  for (const std::string& grant : partner.operators) {
    if (grant == "*") return true;
    // A grant without '/' allows that operator in any object. With '/', both the object and the
    // operator must match, each ignoring ASCII case.
    const size_t slash = grant.find('/');
    if (slash == std::string::npos) {
      if (SameNameIgnoringCase(grant, operater)) return true;
    } else if (SameNameIgnoringCase(std::string_view(grant).substr(0, slash), object) &&
               SameNameIgnoringCase(std::string_view(grant).substr(slash + 1), operater)) {
      return true;
    }
  }
  return false;
}

bool MayUseFactory(const Partner& partner, const std::optional<std::string>& factory) {
  for (const std::string& grant : partner.factories) {
    if (grant == "*") return true;
    // The grant "(none)" admits only requests that name no factory; a named factory needs a grant
    // equal to it, or "*".
    if (factory ? grant == *factory : grant == "(none)") return true;
  }
  return false;
}

}  // namespace gateway::daemon

// A request body as the daemon reads it before anything runs: the bytes
// decoded as gatewayhost decodes a request file, checked to be XML, the
// factory read the way the module reads it (the root's first child element
// `Factory` without a namespace), and the hand-over key put into the request
// root, so that the text the module runs and the ledger stores carries it.
// Stateless: any thread may call.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gateway::daemon {

// A body the daemon refuses: `status` is the HTTP status (400), the message
// says why in one line.
class BodyRefused : public std::runtime_error {
 public:
  BodyRefused(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// The longest Idempotency-Key the daemon takes, in characters; with the
// partner's name in front it stays within the hand-over key's 200.
inline constexpr size_t kMaxIdempotencyKey = 128;

// The key of an Idempotency-Key header: a quoted string ("...") as the header
// is defined, or the bare text; 1 to kMaxIdempotencyKey printable ASCII
// characters, no quote or backslash. Raises BodyRefused (400) otherwise.
std::string ReadIdempotencyKey(std::string_view header);

struct PreparedRequest {
  std::string text;                    // UTF-8, as the module gets it
  std::optional<std::string> factory;  // nullopt: the request names none (or a blank one)
};

// Reads the body. With `hand_over_key`, the text the module gets is the
// request re-written with a `HandOverKey` element of that value as the root's
// last child; a body that carries a HandOverKey of another value is refused.
// Without it, the decoded text goes to the module unchanged. Raises
// BodyRefused (400) for an empty body, bytes not valid in their encoding, text
// that is not well-formed XML, and a Factory that is not plain text.
PreparedRequest PrepareRequest(std::string_view body,
                               const std::optional<std::string>& hand_over_key);

}  // namespace gateway::daemon

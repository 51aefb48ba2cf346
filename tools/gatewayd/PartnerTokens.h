// Who is calling: bearer tokens, kept by the daemon only as their SHA-256
// (a token is 32 random bytes, so a plain digest is as strong as a slow one),
// compared in constant time; and what a partner is granted. Stateless: any
// thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gatewayd/DaemonConfig.h"

namespace gateway::daemon {

// The SHA-256 of the token.
TokenDigest DigestOf(std::string_view token);
std::string DigestHex(const TokenDigest& digest);
// Reads 64 hexadecimal digits; false for anything else.
bool ParseDigestHex(std::string_view text, TokenDigest& digest);
// A new token: 32 bytes from the system's random source, base64url (43
// characters). Raises std::runtime_error when no random bytes can be had.
std::string NewToken();

// The partner whose token the Authorization header carries ("Bearer TOKEN",
// the scheme in any letter case); nullptr for a missing header, another
// scheme or a token no partner has. Every partner's digest is compared, each
// in constant time, so the answer's timing says nothing about the token.
const Partner* Authenticate(const std::vector<Partner>& partners,
                            std::string_view authorization);

// Whether the partner may run the operator of the object ("Operator",
// "Object/Operator" or "*" in its grant; names without regard to letter case,
// as the module looks operators up).
bool MayRun(const Partner& partner, std::string_view object, std::string_view operater);
// Whether the partner may name the factory (nullopt: the request names none).
// Factory codes compare exactly, as the company table does.
bool MayUseFactory(const Partner& partner, const std::optional<std::string>& factory);

}  // namespace gateway::daemon

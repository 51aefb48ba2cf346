#include "gatewayhost/HostPieces.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace gateway::host {

namespace {

// The text of the element `name` the module writes once, after the rows and
// before "Status", up to the next "<"; none when the response has none.
// Found from the end, the rows are not read again. A "<" inside a value is
// always escaped, so no value can pass for the element. Raises
// std::runtime_error when the response ends inside it.
std::optional<std::string_view> TextAfterRows(const std::string& response, std::string_view name) {
  const std::string open = "<" + std::string(name) + ">";
  const size_t at = response.rfind(open);
  if (at == std::string::npos) return std::nullopt;
  const size_t begin = at + open.size();
  const size_t end = response.find('<', begin);
  if (end == std::string::npos) {
    throw std::runtime_error("the response ends inside its " + std::string(name));
  }
  return std::string_view(response).substr(begin, end - begin);
}

}  // namespace

std::optional<long long> RemainingAfter(const std::string& response) {
  const std::optional<std::string_view> text = TextAfterRows(response, "Remaining");
  if (!text) return std::nullopt;
  long long value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || text->empty() || value < 0) {
    throw std::runtime_error("the response's Remaining is not a count of orders");
  }
  return value;
}

std::optional<bool> OrdersRemainAfter(const std::string& response) {
  const std::optional<std::string_view> text = TextAfterRows(response, "OrdersRemain");
  if (!text) return std::nullopt;
  if (*text == "Yes") return true;
  if (*text == "No") return false;
  throw std::runtime_error("the response's OrdersRemain is neither Yes nor No");
}

void CheckPieceFolder(const std::string& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("response-", 0) == 0) {
      throw std::runtime_error("--pieces: the folder '" + directory + "' already holds " + name +
                               ", which the loop's numbered responses would replace; give each "
                               "loop a folder of its own, so nothing was run");
    }
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    throw std::runtime_error("cannot read the output folder '" + directory +
                             "': " + error.message());
  }
}

bool PieceLoop::After(const std::string& response) {
  const std::optional<long long> remaining = RemainingAfter(response);
  if (!remaining) {
    // Not counted: the response says only whether any order remains, and a
    // request that hands the same orders over again shows as a piece that
    // repeats the one before (every response delivers its orders' keys, so
    // two pieces of different orders never read alike). Without either
    // element the response held every order there was.
    const std::optional<bool> any = OrdersRemainAfter(response);
    if (!any || !*any) return false;
    const size_t fingerprint = std::hash<std::string>{}(response);
    if (last_fingerprint_ && *last_fingerprint_ == fingerprint) {
      throw std::runtime_error(
          "--pieces: this piece holds the same orders as the one before, so the loop stopped "
          "(every piece written was handed over). Does the request leave out the orders "
          "already handed over (a Condition on TC035)?");
    }
    last_fingerprint_ = fingerprint;
    return true;
  }
  if (*remaining == 0) return false;
  if (last_remaining_ && *remaining >= *last_remaining_) {
    throw std::runtime_error(
        "--pieces: " + std::to_string(*remaining) + " orders remained after this piece, " +
        std::to_string(*last_remaining_) +
        " after the one before: the backlog did not shrink, so the loop stopped (every piece "
        "written was handed over). Does the request leave out the orders already handed over "
        "(a Condition on TC035)?");
  }
  last_remaining_ = remaining;
  return true;
}

}  // namespace gateway::host

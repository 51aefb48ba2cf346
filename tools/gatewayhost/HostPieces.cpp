#include "gatewayhost/HostPieces.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace gateway::host {

std::optional<long long> RemainingAfter(const std::string& response) {
  // The module writes "Remaining" once, after the rows and before "Status":
  // found from the end, the rows are not read again. A "<" inside a value is
  // always escaped, so no value can pass for the element.
  const std::string open = "<Remaining>";
  const size_t at = response.rfind(open);
  if (at == std::string::npos) return std::nullopt;
  const char* begin = response.data() + at + open.size();
  const char* end = response.data() + response.size();
  long long value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == end || *stop != '<' || value < 0) {
    throw std::runtime_error("the response's Remaining is not a count of orders");
  }
  return value;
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
  // Without "Remaining" the response held every order there was.
  if (!remaining || *remaining == 0) return false;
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

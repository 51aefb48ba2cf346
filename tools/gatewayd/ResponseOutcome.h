// What a module's response says of itself: its Status and Error, read with a
// streaming reader that skips the rows, so a response of a hundred megabytes
// costs one pass and no copy. Stateless: any thread may call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway::daemon {

struct ResponseOutcome {
  std::optional<long> status;  // nullopt: no readable Status element
  std::string error;           // the Error element's text; empty without one
};

// Reads the Status and Error children of the response's root element.
ResponseOutcome ReadResponseOutcome(std::string_view xml);

// The HTTP status for a module response: 200 for Status 0; 422 for a request
// whose hand-over key an earlier, different request used; 503 for a
// hand-over that could not begin (another held the database's lock: worth
// retrying soon); 422 for every other failure the module reports (the request
// was not carried out and nothing was handed over; the body's Error says
// why); 500 for a response without a readable Status.
int HttpStatusFor(const ResponseOutcome& outcome);

}  // namespace gateway::daemon

/*
 * Tells a person what each written response says. With the view asked for, the response is printed
 * and read in the same pass; otherwise only its Status and Error are read, keeping no rows. A dry
 * run is then noted, and a failed response gets one line on standard error, built from whether it
 * parsed, had a Status, and gave an Error.
 */
#include "gatewayhost/HostReport.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "gatewayhost/HostMessages.h"
#include "gatewayhost/HostResponse.h"
#include "gatewayhost/ResponseView.h"

namespace gateway::host {

namespace {

void PrintOut(std::string_view text) {
  // A short write throws; with SIGPIPE ignored by RunHost, a closed pipe turns up here as an
  // error.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    throw std::runtime_error("cannot write the view to standard output");
}

// Prints the view and returns what it read.
ResponseContent PrintView(const WrittenResponse& response, std::string_view separator,
                          const HostOptions& options) {
  if (options.requests.size() > 1)
    PrintOut("== " + response.request_name + ", written to " + response.target_name + " ==\n");
  ResponseContent content = WriteResponseView(response.xml, separator, options.view_rows, PrintOut);
  // Buffered bytes may fail only when flushed, so the flush is checked too.
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the view to standard output");
  return content;
}

}  // namespace

bool ReportResponse(const WrittenResponse& response, const HostOptions& options) {
  const std::string separator = RequestSeparator(response.request);
  // Without the view only Status and Error are wanted: no row is kept.
  const ResponseContent content = options.view ? PrintView(response, separator, options)
                                               : ReadResponse(response.xml, separator, 0);
  if (options.dry_run) PrintMessage(response.request_name + ": dry run: nothing was handed over");
  if (content.Succeeded()) return true;

  // For example, Status "2" with Error "no rights" gives "request 'a.xml': Status 2: no rights".
  std::string message = response.request_name + ": ";
  if (!content.is_xml) {
    message += "the response is not XML";
  } else if (!content.status) {
    message += "the response has no Status";
  } else {
    message += "Status " + *content.status;
  }
  if (content.error) message += ": " + *content.error;
  PrintMessage(message);
  return false;
}

}  // namespace gateway::host

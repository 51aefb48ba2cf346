/*
 * Turns ledger records into text for gatewayledger to print. RenderEntries fills a host::TextTable
 * with one row per hand-over, RenderEntry lists one hand-over's facts as aligned name and value
 * lines, and RenderOrders prints order pairs. Both entry renderers share the TakenBy helper, and
 * free-form text such as partner, key and reason goes through host::OneLine first.
 */
#include "gatewayledger/LedgerReport.h"

#include <optional>

#include "gatewayhost/ResponseView.h"
#include "gatewayhost/TextWidth.h"

namespace gateway::ledger {

namespace {

std::string TakenBy(const LedgerEntry& entry) {
  return entry.HostName + ", process " + std::to_string(entry.ProcessId);
}

// A hand-over that is not returned reads "no"; otherwise it reads as time, returner and reason,
// for example "<ReturnedAt> by ops: <reason>".
std::string ReturnedText(const LedgerEntry& entry) {
  if (!entry.Returned) return "no";
  return entry.ReturnedAt + " by " + entry.ReturnedBy + ": " + host::OneLine(entry.ReturnReason);
}

}  // namespace

std::string RenderEntries(const std::vector<LedgerEntry>& entries) {
  if (entries.empty()) return "no hand-overs\n";
  host::TextTable table;
  table.header = {"id",  "handed over (UTC)", "orders",   "partner", "factory",
                  "key", "taken by",          "response", "returned"};
  for (const LedgerEntry& entry : entries) {
    // The table's returned column holds only the time; who returned it and why appear only in
    // RenderEntry.
    table.rows.push_back({std::to_string(entry.Id), entry.HandedOverAt,
                          std::to_string(entry.OrderCount), host::OneLine(entry.Partner),
                          entry.Factory, host::OneLine(entry.HandOverKey), TakenBy(entry),
                          std::to_string(entry.ResponseBytes) + " bytes",
                          entry.Returned ? entry.ReturnedAt : "no"});
  }
  return host::RenderTable(table, std::nullopt);
}

std::string RenderEntry(const LedgerEntry& entry) {
  const auto line = [](const char* name, const std::string& value) {
    std::string text = "  ";
    text += name;
    // Pads each name to 16 characters after the two-space indent, so every value starts at column
    // 19: "orders" (6 characters) gets 10 spaces.
    text.append(16 - std::string(name).size(), ' ');
    return text + value + "\n";
  };
  std::string text = "hand-over " + std::to_string(entry.Id) + "\n";
  text += line("handed over", entry.HandedOverAt + " (UTC)");
  text += line("taken by", TakenBy(entry));
  // Unlike the table, the full view shows placeholders for an empty partner, factory or key.
  text += line("partner", entry.Partner.empty() ? "(none named)" : host::OneLine(entry.Partner));
  text += line("factory", entry.Factory.empty() ? "(the connection's own database)" : entry.Factory);
  text += line("key", entry.HandOverKey.empty() ? "(none)" : host::OneLine(entry.HandOverKey));
  text += line("orders", std::to_string(entry.OrderCount));
  text += line("request", std::to_string(entry.RequestBytes) + " bytes");
  text += line("response", std::to_string(entry.ResponseBytes) + " bytes, SHA-256 " +
                               entry.ResponseSha256);
  text += line("stored", std::to_string(entry.StoredBytes) +
                             " bytes (orders, request and response, compressed)");
  text += line("returned", ReturnedText(entry));
  return text;
}

std::string RenderOrders(const std::vector<LedgerOrder>& orders) {
  std::string text;
  // No header and no text for an empty list, so the output is empty.
  for (const LedgerOrder& order : orders) text += order.TC001 + "\t" + order.TC002 + "\n";
  return text;
}

}  // namespace gateway::ledger

// The hand-over promise under any order of host calls: RapidCheck generates
// sequences of calls a host may make on the built module (requests for
// subsets of the orders, and empty, blank and broken texts; Execute; reads of
// the input and the output; the confirm step asked for, confirmed, abandoned
// and released; a new business object; Help and Initialize in between) and
// after every call checks the databases of a real SQLite root against what
// the host has read:
//   - every order marked was in a response the host read after the Execute
//     that marked it, and, for a host holding the confirm step, confirmed
//     after that read; every order so handed over is marked;
//   - no order is handed over by two executions;
//   - nothing is marked that the request's conditions exclude, and a
//     response holds exactly the orders its request selects that were not
//     handed over before it ran; a request for a piece of at most N orders
//     gets as many of them as there are up to N (counted: the first N by the
//     order key), and what it says remains is exact.
// Shrinking gives the shortest sequence that breaks it.
//
// The run is fixed (seed and number of sequences below); RC_PARAMS overrides
// both, e.g. RC_PARAMS="max_success=2000 max_size=60" for a longer run.
#include <rapidcheck.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "business/ModuleHost.h"

namespace gateway::testing {
namespace {

using Orders = std::set<std::string>;

// What the property does when RC_PARAMS does not say: a few seconds.
constexpr uint64_t kSeed = 20241213;
constexpr int kSequences = 500;
constexpr int kLongestSequence = 50;

// A request text a host may send.
struct RequestSpec {
  enum Shape { kValid, kEmpty, kBlank, kBroken, kNotXml };
  Shape shape = kValid;
  bool factory = false;  // in factory F01 rather than the main company
  int subset = 0;        // bit n-1 selects order number n; 0 selects them all
  bool via_agent = false;  // the subset as an AgentOption rather than a condition
  bool comma = false;      // "," as the separator rather than ";"
  int max_orders = 0;      // a piece of at most this many orders; 0: every order
  bool uncounted = false;  // a piece that asks only whether any order remains

  std::string Separator() const { return comma ? "," : ";"; }

  std::string Text() const {
    switch (shape) {
      case kEmpty: return "";
      case kBlank: return " \n\t ";
      case kBroken: return "<Service><Seperator>;</Seperator><Condition><Group>";
      case kNotXml: return "all the orders, please";
      case kValid: break;
    }
    const std::string separator = Separator();
    std::string numbers;
    std::string quoted;
    for (int n = 1; n <= 10; ++n) {
      if ((subset & (1 << (n - 1))) == 0) continue;
      const std::string number = Number(n);
      numbers += (numbers.empty() ? "" : separator) + number;
      quoted += (quoted.empty() ? "'" : ",'") + number + "'";
    }
    std::string text = "<Service><Seperator>" + separator + "</Seperator>";
    if (factory) text += "<Factory>F01</Factory>";
    text += "<PropertyList>TC001" + separator + "TC002" + separator +
            "TD003</PropertyList><Condition><Group Type=\"and\">"
            "<Property Name=\"TC035\" Type=\"NOTEQUAL\" Value=\"Y\"/>";
    if (subset != 0 && !via_agent) {
      text += "<Property Name=\"TC002\" Type=\"IN\" Value=\"" + numbers + "\"/>";
    }
    text += "</Group></Condition>";
    if (subset != 0 && via_agent) text += "<AgentOption>TC002 in (" + quoted + ")</AgentOption>";
    if (max_orders > 0) text += "<MaxOrders>" + std::to_string(max_orders) + "</MaxOrders>";
    if (max_orders > 0 && uncounted) text += "<CountRemaining>No</CountRemaining>";
    return text + "</Service>";
  }

  std::string Number(int n) const {
    return std::string(factory ? "F" : "P") + (n < 10 ? "0" : "") + std::to_string(n);
  }

  // The orders the request selects before anything is marked.
  Orders Allowed() const {
    Orders allowed;
    if (shape != kValid) return allowed;
    for (const RootOrder& order : OrdersOfRoot()) {
      if (order.factory != (factory ? "F01" : "") || !order.eligible) continue;
      const int n = std::stoi(order.number.substr(1));
      if (subset == 0 || (subset & (1 << (n - 1))) != 0) allowed.insert(order.Key());
    }
    return allowed;
  }
};

enum class CallKind {
  kSetRequest,
  kExecute,
  kReadInput,
  kReadOutput,
  kAskStep,
  kConfirm,
  kAbandon,
  kReleaseStep,
  kRenewBusiness,
  kHelp,
  kInitialize,
};

struct Call {
  CallKind kind = CallKind::kExecute;
  RequestSpec request;  // kSetRequest
  int variant = 0;      // kHelp and kInitialize: which parameters
};

const char* const kInitializeParams[] = {"<Params/>", "<Params><Factory>F01</Factory></Params>",
                                         "<Params><Factory>F99</Factory></Params>"};
const char* const kHelpRequests[] = {
    "<Service/>", "<Service><Seperator>|</Seperator><DateFormat>yyyy</DateFormat>"
                  "<Factory>F01</Factory></Service>"};

void showValue(const Call& call, std::ostream& os) {
  switch (call.kind) {
    case CallKind::kSetRequest: os << "SetXML(" << call.request.Text() << ")"; return;
    case CallKind::kExecute: os << "Execute"; return;
    case CallKind::kReadInput: os << "GetXML(input)"; return;
    case CallKind::kReadOutput: os << "GetXML(output)"; return;
    case CallKind::kAskStep: os << "QueryInterface(IHandOver)"; return;
    case CallKind::kConfirm: os << "Confirm"; return;
    case CallKind::kAbandon: os << "Abandon"; return;
    case CallKind::kReleaseStep: os << "Release(IHandOver)"; return;
    case CallKind::kRenewBusiness: os << "FreeBusiness, GetOperaters"; return;
    case CallKind::kHelp: os << "Help(" << kHelpRequests[call.variant] << ")"; return;
    case CallKind::kInitialize: os << "Initialize(" << kInitializeParams[call.variant] << ")"; return;
  }
}

rc::Gen<RequestSpec> GenRequest() {
  using rc::gen::just;
  auto shaped = [](RequestSpec::Shape shape) {
    RequestSpec spec;
    spec.shape = shape;
    return just(spec);
  };
  return rc::gen::weightedOneOf<RequestSpec>({
      {8, rc::gen::build<RequestSpec>(
              rc::gen::set(&RequestSpec::factory, rc::gen::weightedElement<bool>({{3, false}, {1, true}})),
              // All orders, one order (often one that is gone or never
              // eligible: a request with nothing to hand over), or any set.
              rc::gen::set(&RequestSpec::subset,
                           rc::gen::weightedOneOf<int>(
                               {{3, rc::gen::just(0)},
                                {3, rc::gen::map(rc::gen::inRange(0, 10), [](int n) { return 1 << n; })},
                                {2, rc::gen::inRange(1, 1024)}})),
              rc::gen::set(&RequestSpec::via_agent), rc::gen::set(&RequestSpec::comma),
              // Often a piece: small ones, so that a sequence asks again and
              // again for the same request's next piece.
              rc::gen::set(&RequestSpec::max_orders,
                           rc::gen::weightedOneOf<int>(
                               {{2, rc::gen::just(0)}, {3, rc::gen::inRange(1, 4)}})),
              rc::gen::set(&RequestSpec::uncounted))},
      {1, shaped(RequestSpec::kEmpty)},
      {1, shaped(RequestSpec::kBlank)},
      {1, shaped(RequestSpec::kBroken)},
      {1, shaped(RequestSpec::kNotXml)},
  });
}

rc::Gen<Call> GenCall() {
  auto plain = [](CallKind kind) {
    Call call;
    call.kind = kind;
    return rc::gen::just(call);
  };
  auto with_variant = [](CallKind kind, int variants) {
    return rc::gen::map(rc::gen::inRange(0, variants), [kind](int variant) {
      Call call;
      call.kind = kind;
      call.variant = variant;
      return call;
    });
  };
  return rc::gen::weightedOneOf<Call>({
      {5, rc::gen::map(GenRequest(),
                       [](RequestSpec request) {
                         Call call;
                         call.kind = CallKind::kSetRequest;
                         call.request = request;
                         return call;
                       })},
      {7, plain(CallKind::kExecute)},
      {1, plain(CallKind::kReadInput)},
      {7, plain(CallKind::kReadOutput)},
      {2, plain(CallKind::kAskStep)},
      {2, plain(CallKind::kConfirm)},
      {1, plain(CallKind::kAbandon)},
      {2, plain(CallKind::kReleaseStep)},
      {1, plain(CallKind::kRenewBusiness)},
      {1, with_variant(CallKind::kHelp, 2)},
      {1, with_variant(CallKind::kInitialize, 3)},
  });
}

// One Execute as the host saw it.
struct Execution {
  std::optional<RequestSpec> request;  // none: the operator had no request
  Orders delivered_before;             // handed over when it ran
  std::optional<Orders> read;          // the orders of its response, once read with rows
  bool handed_over = false;
};

// A host driving the module through one sequence of calls, and what it
// knows: its executions and the confirm steps it holds.
class Host {
 public:
  Host(const ModuleRoot& root, const LoadedModule& module) : root_(root), module_(module) {
    root_.Unmark();
    NewBusiness();
  }
  // Whatever happened, the next sequence starts from nothing.
  ~Host() {
    for (const Held& held : held_) held.step->Release();
    if (business_ != nullptr) module_.FreeBusiness(business_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void Apply(const Call& call) {
    switch (call.kind) {
      case CallKind::kSetRequest:
        GetData().GetInputPool()->SetXML(call.request.Text());
        request_ = call.request;
        return;
      case CallKind::kExecute: {
        Execution execution;
        execution.request = request_;
        execution.delivered_before = Delivered();
        GetData().Execute();
        executions_.push_back(execution);
        last_ = executions_.size() - 1;
        return;
      }
      case CallKind::kReadInput:
        (void)GetData().GetInputPool()->GetXML();
        return;
      case CallKind::kReadOutput:
        return ReadOutput();
      case CallKind::kAskStep: {
        IHandOver* step = AskHandOver(GetData());
        RC_ASSERT(step != nullptr);
        held_.push_back({generation_, step});
        return;
      }
      case CallKind::kConfirm:
        return Confirm();
      case CallKind::kAbandon:
        if (!held_.empty()) held_.back().step->Abandon();
        return;
      case CallKind::kReleaseStep:
        if (held_.empty()) return;
        held_.back().step->Release();
        held_.pop_back();
        return;
      case CallKind::kRenewBusiness:
        module_.FreeBusiness(business_);
        business_ = nullptr;
        NewBusiness();
        return;
      case CallKind::kHelp: {
        IOperater& help = *business_->GetOperaterList()->FindOperater("Help");
        help.GetInputPool()->SetXML(kHelpRequests[call.variant]);
        help.Execute();
        const std::string response = help.GetOutputPool()->GetXML();
        RC_ASSERT(ElementText(response, "Status") == "0");
        return;
      }
      case CallKind::kInitialize:
        RC_ASSERT(business_->Initialize(kInitializeParams[call.variant]) == 0);
        return;
    }
  }

  // The promise, against the databases.
  void Check() const {
    Orders handed_over;
    for (const Execution& execution : executions_) {
      if (!execution.handed_over) continue;
      for (const std::string& order : *execution.read) {
        // No order is handed over twice.
        RC_ASSERT(handed_over.insert(order).second);
      }
      // Nothing outside the request.
      const Orders allowed = execution.request->Allowed();
      for (const std::string& order : *execution.read) RC_ASSERT(allowed.count(order) == 1u);
    }
    // Marked exactly what was read (and confirmed) after the Execute that marked it.
    RC_ASSERT(root_.Marked() == handed_over);
  }

 private:
  struct Held {
    int generation;
    IHandOver* step;
  };

  void NewBusiness() {
    business_ = module_.NewBusiness();
    RC_ASSERT(business_ != nullptr);
    ++generation_;
    request_.reset();
    last_.reset();
  }

  IOperater& GetData() const { return *business_->GetOperaterList()->FindOperater("GetData"); }

  bool HoldsStep() const {
    for (const Held& held : held_) {
      if (held.generation == generation_) return true;
    }
    return false;
  }

  Orders Delivered() const {
    Orders delivered;
    for (const Execution& execution : executions_) {
      if (execution.handed_over) delivered.insert(execution.read->begin(), execution.read->end());
    }
    return delivered;
  }

  void ReadOutput() {
    const std::string separator = last_ && executions_[*last_].request
                                      ? executions_[*last_].request->Separator()
                                      : ";";
    const std::string response = GetData().GetOutputPool()->GetXML();
    const ResponseSummary summary = Summarize(response, separator);
    // A failure, or no execution yet: no rows.
    if (summary.status != "0") {
      RC_ASSERT(summary.rows == 0u);
      return;
    }
    RC_ASSERT(!summary.error);
    // A success is that of the latest Execute, of a request that may run.
    RC_ASSERT(last_.has_value());
    Execution& execution = executions_[*last_];
    RC_ASSERT(execution.request.has_value());
    // Exactly what its request selects among what was not handed over
    // before it ran.
    Orders expected;
    for (const std::string& order : execution.request->Allowed()) {
      if (execution.delivered_before.count(order) == 0) expected.insert(order);
    }
    if (const int piece = execution.request->max_orders; piece > 0) {
      // As many as there are, up to the piece; what remains said exactly.
      const size_t size = std::min(expected.size(), static_cast<size_t>(piece));
      RC_ASSERT(summary.orders.size() == size);
      for (const std::string& order : summary.orders) RC_ASSERT(expected.count(order) == 1u);
      if (execution.request->uncounted) {
        RC_ASSERT(ElementText(response, "OrdersRemain") == (expected.size() > size ? "Yes" : "No"));
      } else {
        // Counted pieces are the first by the order key ("3301-P01", ...).
        RC_ASSERT(summary.orders == Orders(expected.begin(), std::next(expected.begin(),
                                                                       static_cast<long>(size))));
        RC_ASSERT(ElementText(response, "Remaining") == std::to_string(expected.size() - size));
      }
    } else {
      RC_ASSERT(summary.orders == expected);
    }
    if (summary.rows == 0) return;
    if (execution.read) RC_ASSERT(*execution.read == summary.orders);  // read again: the same
    execution.read = summary.orders;
    // Without the confirm step, the read hands the orders over.
    if (!HoldsStep()) execution.handed_over = true;
  }

  void Confirm() {
    if (held_.empty()) return;
    const Held held = held_.back();
    try {
      held.step->Confirm();
    } catch (const Exception&) {
      return;  // nothing confirmed: not read, abandoned, or the object ended
    }
    if (held.generation != generation_ || !last_) return;
    Execution& execution = executions_[*last_];
    if (execution.read) execution.handed_over = true;
  }

  const ModuleRoot& root_;
  const LoadedModule& module_;
  IBusiness* business_ = nullptr;
  int generation_ = 0;
  std::optional<RequestSpec> request_;
  std::vector<Execution> executions_;
  std::optional<size_t> last_;  // the latest Execute of this business object
  std::vector<Held> held_;
};

// The root lives in memory where the system has a place for it: the property
// commits many hand-overs, and each waits for the disk otherwise.
std::optional<std::string> MemoryFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::nullopt;
}

TEST(HostOrderPropertyTest, AnyOrderOfHostCallsKeepsTheHandOverPromise) {
  std::optional<ScopedEnv> temporary;
  if (const auto folder = MemoryFolder()) temporary.emplace("TMPDIR", *folder);
  const ModuleRoot root;
  const LoadedModule module(root.Module());

  // With RC_PARAMS, RapidCheck's own configuration (a reproduce string too).
  const bool configured = std::getenv("RC_PARAMS") != nullptr;
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  if (!configured) {
    params.seed = kSeed;
    params.maxSuccess = kSequences;
    params.maxSize = kLongestSequence;
  }
  // RapidCheck names its own defaults when it starts; these are the ones used.
  std::cout << "sequences of host calls: seed=" << params.seed << " max_success="
            << params.maxSuccess << " max_size=" << params.maxSize << std::endl;
  rc::detail::TestMetadata metadata;
  metadata.id = "HostOrderPropertyTest/AnyOrderOfHostCallsKeepsTheHandOverPromise";
  metadata.description = "any order of host calls keeps the hand-over promise";
  const auto property = [&] {
    const auto calls = *rc::gen::container<std::vector<Call>>(GenCall());
    Host host(root, module);
    for (const Call& call : calls) {
      host.Apply(call);
      host.Check();
    }
  };
  const auto result = configured ? rc::detail::checkTestable(property, metadata)
                                 : rc::detail::checkTestable(property, metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream message;
    rc::detail::printResultMessage(result, message);
    ADD_FAILURE() << message.str();
  }
}

}  // namespace
}  // namespace gateway::testing

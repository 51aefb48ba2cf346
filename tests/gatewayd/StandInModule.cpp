// A business-object module that stands in for one with the hand-over ledger,
// so the daemon's side of a hand-over can be tested whatever the real module
// offers: its "GetData" hands over `<Orders>N</Orders>` made-up orders with
// the confirm step, keeps each confirmed response under its `HandOverKey` in a
// file beside the module (so it outlives the process), sends a stored
// response again for a repeated key and refuses the key with another request
// (-9101). `<ConfirmFails/>` makes the commit fail, `<OutcomeUnknown/>` makes
// its outcome unknown (-9102). Each Confirm appends "confirm KEY NANOSECONDS"
// (CLOCK_MONOTONIC) to the file "events" beside the module.
#include <dlfcn.h>
#include <strings.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/Exception.h"
#include "gateway/IBusiness.h"
#include "gateway/IHandOver.h"
#include "gateway/IHandOverRecord.h"

namespace {

using namespace gateway;

// Finds the directory of the shared object that holds this function by passing its own address to
// dladdr, so the ledger and events files sit beside the loaded module whatever the working
// directory is. With no file name the path is empty, and substr(0, npos) returns it empty.
std::string Folder() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&Folder), &info);
  const std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
  return path.substr(0, path.rfind('/'));
}

// Returns the text between the first `open` and the next `close` after it, or empty when either is
// missing. For example, Between("<a>x</a>", "<a>", "</a>") finds start 0 and end 4, giving length
// 4 - 0 - 3 = 1, which is "x".
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t start = text.find(open);
  if (start == std::string::npos) return std::string();
  const size_t end = text.find(close, start + open.size());
  return end == std::string::npos ? std::string() : text.substr(start + open.size(), end - start - open.size());
}

// The stored hand-overs: "KEY\tREQUEST-LENGTH\tRESPONSE-LENGTH\n" then both texts.
std::map<std::string, std::pair<std::string, std::string>> Load() {
  // Reads the ledger file anew on every call, so entries written by earlier processes count, and a
  // missing file gives an empty map. The key is read up to the tab, then the two lengths. in.get()
  // drops the newline after them, and exactly that many bytes are read for each text, so the texts
  // may hold tabs and newlines. A later record with the same key overwrites an earlier one.
  std::map<std::string, std::pair<std::string, std::string>> entries;
  std::ifstream in(Folder() + "/ledger");
  std::string key;
  size_t request_length = 0, response_length = 0;
  while (std::getline(in, key, '\t') && in >> request_length >> response_length) {
    in.get();
    std::string request(request_length, '\0'), response(response_length, '\0');
    in.read(request.data(), static_cast<std::streamsize>(request_length));
    in.read(response.data(), static_cast<std::streamsize>(response_length));
    entries[key] = {request, response};
  }
  return entries;
}

// Holds an operator's input or output text. Reference counting returns -1 and no interface is
// offered, since each pool lives inside its operator.
class Pool final : public IPool {
 public:
  virtual ~Pool() = default;
  int32_t QueryInterface(const Guid&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  std::string GetXML() override { return text; }
  void SetXML(const std::string& xml) override { text = xml; }
  std::string text;
};

// QueryInterface hands out the hand-over interfaces only for the operator named GetData, so Help
// looks like an ordinary operator.
class Operater final : public IOperater, public IHandOver, public IHandOverRecord {
 public:
  virtual ~Operater() = default;
  explicit Operater(std::string name) : name_(std::move(name)) {}
  int32_t QueryInterface(const Guid& iid, void** object) override {
    *object = nullptr;
    if (iid == kIID_IOperater || iid == kIID_IUnknown) *object = static_cast<IOperater*>(this);
    if (name_ == "GetData" && iid == kIID_IHandOver) *object = static_cast<IHandOver*>(this);
    if (name_ == "GetData" && iid == kIID_IHandOverRecord) *object = static_cast<IHandOverRecord*>(this);
    return *object != nullptr ? kInterfaceOk : kNoInterface;
  }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  std::string GetName() override { return name_; }
  IPool* GetInputPool() override { return &input_; }
  IPool* GetOutputPool() override { return &output_; }
  int32_t Initialize(const std::string&) override { return 0; }
  void* GetObject() override { return this; }

  void Execute() override {
    const std::string& request = input_.text;
    // Per-run state is reset first, so a refusal or a Help run does not carry over the previous
    // run's pending, replay or order count.
    pending_ = false;
    replay_ = false;
    orders_ = 0;
    if (name_ == "Help") {
      output_.text = "<Service><Object ID=\"StandIn\"/><Status>0</Status></Service>";
      return;
    }
    // A request without a HandOverKey element gives an empty key, which is looked up in the ledger
    // like any other.
    key_ = Between(request, "<HandOverKey>", "</HandOverKey>");
    const auto entries = Load();
    const auto found = entries.find(key_);
    if (found != entries.end()) {
      // The stored request must equal this one byte for byte. Any other text under the same key is
      // answered with kHandOverKeyReused, and nothing is left pending.
      if (found->second.first != request) {
        output_.text = "<Service><Error>The hand-over key " + key_ +
                       " was used for another request</Error><Status>" +
                       std::to_string(kHandOverKeyReused) + "</Status></Service>";
        return;
      }
      // A replay sends the stored response unchanged and reports its number of rows. pending_
      // stays false, so Confirm writes nothing again.
      output_.text = found->second.second;
      replay_ = true;
      orders_ = static_cast<int64_t>(Count(output_.text));
      return;
    }
    // atoi gives 0 for a missing or non-numeric Orders element, so such a request gets an empty
    // DataSet with status 0. Each row's second field is the key, a dash and the index: key "a/b"
    // with 2 orders gives "a/b-0" and "a/b-1".
    const int orders = std::atoi(Between(request, "<Orders>", "</Orders>").c_str());
    std::string rows;
    for (int i = 0; i < orders; ++i) rows += "<Row Data=\"3301;" + key_ + "-" + std::to_string(i) + "\"/>";
    output_.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Service><Data><DataSet Field=\"TC001;TC002\">" +
                   rows + "</DataSet></Data><Status>0</Status></Service>";
    orders_ = orders;
    // Only a run with at least one order waits for Confirm or Abandon.
    pending_ = orders > 0;
  }

  bool Pending() override { return pending_; }
  // Confirm does nothing unless Execute left orders pending. The events line is written first, so
  // a failing commit is logged too. With ConfirmFails the throw comes before the ledger write, so
  // a retry with the same key runs anew. With OutcomeUnknown the throw comes after it, so a retry
  // replays the stored response.
  void Confirm() override {
    if (!pending_) return;
    pending_ = false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::ofstream(Folder() + "/events", std::ios::app)
        << "confirm " << key_ << " " << (now.tv_sec * 1000000000LL + now.tv_nsec) << "\n";
    const std::string& request = input_.text;
    if (request.find("<ConfirmFails/>") != std::string::npos) {
      output_.text = "<Service><Error>The commit failed</Error><Status>-1</Status></Service>";
      orders_ = 0;
      throw Exception("The commit failed", -1);
    }
    // Writes a record in the layout Load reads: key, tab, request and response byte counts,
    // newline, then both texts with nothing between them.
    std::ofstream(Folder() + "/ledger", std::ios::app | std::ios::binary)
        << key_ << "\t" << request.size() << " " << output_.text.size() << "\n" << request << output_.text;
    if (request.find("<OutcomeUnknown/>") != std::string::npos)
      throw Exception("The link broke after the commit was sent", kHandOverOutcomeUnknown);
  }
  // Abandoning writes nothing, so the key stays free for a later request.
  void Abandon() override { pending_ = false; }

  void SetTaker(const std::string&) override {}
  // Reports hand-over id 1 after a replay or a run with orders, 0 otherwise. A failed commit has
  // set orders_ to 0 and gets 0.
  int64_t LastHandOverId() override { return replay_ || orders_ > 0 ? 1 : 0; }
  int64_t LastOrderCount() override { return orders_; }
  bool LastWasReplay() override { return replay_; }

 private:
  // Counts each "<Row " by searching again from one past the previous hit.
  static size_t Count(const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("<Row "); at != std::string::npos; at = text.find("<Row ", at + 1)) ++count;
    return count;
  }

  std::string name_;
  Pool input_, output_;
  std::string key_;
  bool pending_ = false;
  bool replay_ = false;
  int64_t orders_ = 0;
};

class List final : public IOperaterList {
 public:
  virtual ~List() = default;
  // GetItem indexes this order: GetData at 0, Help at 1.
  List() {
    items_.push_back(std::make_unique<Operater>("GetData"));
    items_.push_back(std::make_unique<Operater>("Help"));
  }
  int32_t GetCount() override { return static_cast<int32_t>(items_.size()); }
  IOperater* GetItem(int32_t index) override { return items_.at(static_cast<size_t>(index)).get(); }
  // strcasecmp ignores case, so "getdata" finds GetData. An unknown name gives nullptr, which
  // HasOperater turns into false.
  IOperater* FindOperater(const std::string& name) override {
    for (auto& item : items_)
      if (strcasecmp(item->GetName().c_str(), name.c_str()) == 0) return item.get();
    return nullptr;
  }
  bool HasOperater(const std::string& name, IOperater*& operater) override {
    operater = FindOperater(name);
    return operater != nullptr;
  }

 private:
  std::vector<std::unique_ptr<Operater>> items_;
};

class Business final : public IBusiness {
 public:
  virtual ~Business() = default;
  int32_t QueryInterface(const Guid&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  IOperaterList* GetOperaterList() override { return &list_; }
  int32_t Initialize(const std::string&) override { return 0; }

 private:
  List list_;
};

}  // namespace

// Each call allocates a new Business. FreeBusiness deletes it through the concrete type; Release
// returns -1 and frees nothing.
extern "C" GATEWAY_API void GetOperaters(gateway::IBusiness** business) { *business = new Business(); }
extern "C" GATEWAY_API void FreeBusiness(gateway::IBusiness* business) {
  delete static_cast<Business*>(business);
}

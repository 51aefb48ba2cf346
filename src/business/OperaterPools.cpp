#include "business/OperaterPools.h"

#include "business/BaseOperater.h"
#include "business/GetDataOperater.h"
#include "business/RequestElements.h"
#include "business/RequestLimits.h"
#include "business/RequestSpelling.h"
#include "config/Errors.h"
#include "pools/ConditionPools.h"
#include "pools/DataPool.h"
#include "pools/GlobleParams.h"
#include "pools/ListPools.h"
#include "pools/TextPools.h"
#include "text/XmlText.h"

namespace gateway {

TOperateError& TBaseOperaterPool::GetError() { return operater_.Error(); }

void TInputPool::FromXML(const std::string& xml) {
  Operater().NewRequest();
  has_request_ = true;
  refusal_.clear();
  request_text_ = xml;
  // Every request brings its own elements: the sub-pools of the requests
  // before it go, so that neither their names nor their number pile up over
  // a long-lived business object.
  Pools().Clear();
  try {
    ReadRequest(xml);
  } catch (const std::exception& failure) {
    // Half a request must not run: without its conditions it would hand over
    // every order. The caller hears the failure; an Execute reports it.
    Pools().Clear();
    refusal_ = std::string("The request could not be read (") + failure.what() +
               "), so it was not run";
    throw;
  }
}

void TInputPool::ReadRequest(const std::string& xml) {
  // The request is parsed once, after its size has been checked; every part
  // of the library that reads it reads this one document.
  XmlDocument document;
  refusal_ = RequestLimitRefusal(xml);
  if (refusal_.empty()) {
    std::string parse_error;
    document.LoadXml(NormalizeXmlHeader(xml), &parse_error);
    // Text that is not XML (an empty text too) says nothing about what is
    // wanted: running it as a request without conditions would hand over
    // every order.
    if (document.DocumentElement().IsNull()) {
      refusal_ = "The request is not well-formed XML (" + parse_error + "), so it was not run";
    }
  }
  XmlNode root = document.DocumentElement();
  if (refusal_.empty()) refusal_ = RequestShapeRefusal(root);
  // A request that is refused states nothing: none of it is half read, its
  // settings neither.
  if (!refusal_.empty()) root = XmlNode();
  // Settings of this request alone, also when it cannot be read.
  values_ = TGlobleParams::ValuesOf(root);
  try {
    GlobleParams().Apply(values_);
  } catch (const ERequestRefused& refused) {
    if (refusal_.empty()) refusal_ = refused.Message();
    return;
  }
  if (root.IsNull()) return;
  WarnAboutMisspelledElements(root);

  // One sub-pool per child element (comments, processing instructions and
  // stray text are none); the ExtendedProperties element is the pool's own.
  for (const XmlNode& child : root.Children()) {
    if (!child.IsElement()) continue;
    const std::string name = child.NodeName();
    if (name != "ExtendedProperties") Pools().Add(TPoolFactory::CreatePool(Operater(), name));
  }
  ReadElements(root);
}

void TInputPool::ApplyRequest() const {
  if (has_request_ && refusal_.empty()) GlobleParams().Apply(values_);
}

void TOutputPool::BeginResponse() {
  if (!standing_) standing_ = Pools().Count();
  while (Pools().Count() > *standing_) Pools().Delete(Pools().Count() - 1);
  rendered_.reset();
  settings_.reset();
}

void TOutputPool::EndResponse() {
  const TRequestSettings& current = GlobleParams();
  settings_ = current;
}

std::string TOutputPool::Produce() {
  producing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{producing_};
  return GetXML();
}

void TOutputPool::Clear() {
  rendered_.reset();
  TBaseOperaterPool::Clear();
}

namespace {

// Puts a response's own separator and date format in place while it is
// written again, and the current ones back afterwards.
class TResponseSettings {
 public:
  explicit TResponseSettings(const std::optional<TRequestSettings>& response) {
    if (!response || !GlobleParamsExist()) return;
    TGlobleParams& current = GlobleParams();
    saved_ = current;
    current.Seperator = response->Seperator;
    current.DateFormat = response->DateFormat;
  }
  ~TResponseSettings() {
    if (!saved_ || !GlobleParamsExist()) return;
    GlobleParams().Seperator = saved_->Seperator;
    GlobleParams().DateFormat = saved_->DateFormat;
  }
  TResponseSettings(const TResponseSettings&) = delete;
  TResponseSettings& operator=(const TResponseSettings&) = delete;

 private:
  std::optional<TRequestSettings> saved_;
};

}  // namespace

void TOutputPool::ToXML(std::string& xml) {
  if (!producing_) {
    // The host reads: the operator may complete what waited for this read
    // (and rewrite the output when that fails), before the text is taken.
    Operater().ResponseRead();
  }
  if (rendered_) {
    xml = std::move(*rendered_);
    rendered_.reset();
    return;
  }
  const TResponseSettings settings(settings_);
  TBaseOperaterPool::ToXML(xml);
}

std::unique_ptr<TBasePool> TPoolFactory::CreatePool(const TBaseOperater& operater,
                                                    const std::string& name) {
  if (name == "PropertyList") {
    if (dynamic_cast<const TDataSetGetDataOperaterBase*>(&operater) != nullptr) {
      return std::make_unique<TGetDataPropertyListPool>();
    }
    return std::make_unique<TGetCaculatePropertyListPool>();
  }
  if (name == "Condition") return std::make_unique<TConditionPool>();
  if (name == "GroupList") return std::make_unique<TGroupListPool>();
  if (name == "GroupCondition") return std::make_unique<TGroupConditionPool>();
  if (name == "OrderList") return std::make_unique<TOrderListPool>();
  if (name == "Data") return std::make_unique<TDataPool>();
  auto pool = std::make_unique<TTextNodePool>();
  pool->SetNodeName(name);
  return pool;
}

}  // namespace gateway

// The pools an operator exposes: TInputPool tells its operator that a new
// request arrives, then turns it into typed sub-pools (made by TPoolFactory,
// one per element of that request) after the global parameters have read it,
// and keeps the request's own settings for every execution of it;
// TOutputPool holds the response of the operator's latest execution. Both
// know their operator, whose error record they report through GetError.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pools/BufferPool.h"
#include "pools/GlobleParams.h"

namespace gateway {

class TBaseOperater;

class TBaseOperaterPool : public TBufferPool {
 public:
  explicit TBaseOperaterPool(TBaseOperater& operater) : operater_(operater) {}
  TOperateError& GetError() override;
  TBaseOperater& Operater() const { return operater_; }

 private:
  TBaseOperater& operater_;
};

class TInputPool : public TBaseOperaterPool {
 public:
  using TBaseOperaterPool::TBaseOperaterPool;

  // Whether a request was given (SetXML) since the pool was made.
  bool HasRequest() const { return has_request_; }
  // Why the last request must not run (a text that is empty, not XML or
  // larger than the configured bounds, elements in an XML namespace or given
  // twice, a factory the company table does not hold, a failure while it was
  // read); empty when it may. An operator that
  // reads its request raises it instead of running.
  const std::string& Refusal() const { return refusal_; }
  // Makes the request's own settings (separator, date format, factory, ...)
  // the current ones again, for an execution of it: another request read in
  // between (by another operator, another business object, an Initialize)
  // must not change how this one runs. Does nothing without a request that
  // may run. Raises what the factory lookup raises.
  void ApplyRequest() const;
  // The last request's text as the host gave it (the hand-over ledger keeps
  // it, and tells a repeated request from another by it).
  const std::string& RequestText() const { return request_text_; }

 protected:
  // The global parameters read the request first; then every element of the
  // request gets a sub-pool, which reads it. A request that is empty, too
  // large, not XML or not of the shape every reader reads alike
  // (RequestShapeRefusal) leaves no sub-pool and no setting, and says why in
  // Refusal; so does one whose reading fails, whose failure also reaches the
  // caller.
  void FromXML(const std::string& xml) override;

 private:
  void ReadRequest(const std::string& xml);

  bool has_request_ = false;
  std::string refusal_;
  TRequestValues values_;
  std::string request_text_;
};

// The output holds the response of the latest execution alone: an execution
// begins by dropping what the one before it added (its rows' binding stays in
// the pools the operator made before its first execution, such as "Data").
// A read by the host (GetXML) tells the operator, which may complete a
// hand-over then.
class TOutputPool : public TBaseOperaterPool {
 public:
  using TBaseOperaterPool::TBaseOperaterPool;

  // A new execution's response begins: the pools that earlier executions
  // added go, and a kept response is dropped.
  void BeginResponse();
  // The execution's response is complete: it is written with this
  // execution's separator and date format whenever it is read again.
  void EndResponse();
  // The response as a read would give it, produced by the operator itself:
  // it does not count as the host's read.
  std::string Produce();

  // Keeps a response already produced, so that the next read returns exactly
  // that text instead of producing it again.
  void KeepRenderedXML(std::string xml) { rendered_ = std::move(xml); }
  // Drops a kept response: the next read produces the output afresh.
  void ForgetRenderedXML() { rendered_.reset(); }
  void Clear() override;

 protected:
  void ToXML(std::string& xml) override;

 private:
  // How many pools stood before the first execution; they stay.
  std::optional<int> standing_;
  std::optional<std::string> rendered_;
  bool producing_ = false;
  // The execution's separator and date format, once it is complete.
  std::optional<TRequestSettings> settings_;
};

// Which pool class serves which request element (names compared exactly).
class TPoolFactory {
 public:
  TPoolFactory() = delete;
  static std::unique_ptr<TBasePool> CreatePool(const TBaseOperater& operater,
                                               const std::string& name);
};

}  // namespace gateway

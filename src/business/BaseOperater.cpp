/*
 * Implements the operator frame: reference counting that deletes the operator on its last Release,
 * pools made on first use, and Execute. Execute runs StartResponse, the guarded steps, Finish and
 * the output's EndResponse, all inside RunAtBoundary. ExecuteSteps clears the error record,
 * reapplies the request and catches any failure of the three steps into that record. Finish then
 * turns the record into the output's "Error" and "Status" text nodes, reusing a node of that name
 * or adding one.
 */
#include "business/BaseOperater.h"

#include <exception>

#include "business/Boundary.h"
#include "config/ClassName.h"
#include "pools/PoolErrors.h"
#include "pools/TextPools.h"

namespace gateway {

TBaseOperater::TBaseOperater(TBusinessBase* business) : business_(business) {}

TBaseOperater::~TBaseOperater() = default;

int32_t TBaseOperater::QueryInterface(const Guid& iid, void** object) {
  // A null out-pointer gets nothing stored and the call fails.
  if (object == nullptr) return kNoInterface;
  if (iid == kIID_IOperater || iid == kIID_IUnknown) {
    *object = static_cast<IOperater*>(this);
    // A successful query counts as a new holder, so the caller must Release it.
    AddRef();
    return kInterfaceOk;
  }
  *object = nullptr;
  return kNoInterface;
}

int32_t TBaseOperater::AddRef() { return ++ref_count_; }

int32_t TBaseOperater::Release() {
  const int32_t count = --ref_count_;
  // The interface's holders own the operator together: the last one ends it.
  if (count == 0) delete this;
  return count;
}

std::string TBaseOperater::GetName() { RaiseNotImplemented(ClassNameOf(*this), "GetName"); }

TInputPool* TBaseOperater::GetInputPool() {
  RaiseNotImplemented(ClassNameOf(*this), "GetInputPool");
}

TOutputPool* TBaseOperater::GetOutputPool() {
  RaiseNotImplemented(ClassNameOf(*this), "GetOutputPool");
}

TInputPool* TBaseOperater::OwnedInputPool() {
  // The pool is given this operator; later calls return the same pool.
  if (!input_pool_) input_pool_ = std::make_unique<TInputPool>(*this);
  return input_pool_.get();
}

TOutputPool* TBaseOperater::OwnedOutputPool() {
  if (!output_pool_) output_pool_ = std::make_unique<TOutputPool>(*this);
  return output_pool_.get();
}

int32_t TBaseOperater::Initialize(const std::string& params) {
  return RunAtBoundary([&] {
    DoInitialize(params);
    return 0;
  });
}

void TBaseOperater::DoInitialize(const std::string&) {}

void TBaseOperater::BeforeExecute(bool&) {}

void TBaseOperater::Execute() {
  RunAtBoundary([&] {
    StartResponse();
    ExecuteSteps();
    Finish();
    // The response is closed only after Finish, so it carries "Status".
    GetOutputPool()->EndResponse();
  });
}

void TBaseOperater::StartResponse() { GetOutputPool()->BeginResponse(); }

void TBaseOperater::ExecuteSteps() {
  // Each execution reports its own outcome: an earlier failure must not stay
  // in the record and be reported again by a later success.
  error_ = TOperateError{};
  try {
    // The request runs as it was given, whatever was read since.
    if (input_pool_) input_pool_->ApplyRequest();
    bool continue_execution = true;
    BeforeExecute(continue_execution);
    if (continue_execution) {
      DoExecute();
      AfterExecute();
    }
  } catch (const Exception& failure) {
    // An Exception's HelpContext becomes the code; any other std::exception leaves 0, which Finish
    // turns into -1.
    error_.Code = failure.HelpContext();
    error_.Message = failure.Message();
  } catch (const std::exception& failure) {
    error_.Code = 0;
    error_.Message = failure.what();
  }
}

void TBaseOperater::WriteError() {
  TPoolList& pools = GetOutputPool()->Pools();
  TBasePool* found = nullptr;
  if (!pools.TryFindOfClass<TTextNodePool>("Error", found)) {
    auto created = std::make_unique<TTextNodePool>();
    found = created.get();
    pools.AddNamed("Error", std::move(created));
  }
  static_cast<TTextNodePool*>(found)->Text = error_.Message;
}

void TBaseOperater::Finish() {
  // A message without a code still counts as a failure: code 0 with "x" becomes -1, and "Status"
  // reads "-1".
  if (error_.Code == 0 && !error_.Message.empty()) error_.Code = -1;
  const bool failed = HasError();
  TPoolList& pools = GetOutputPool()->Pools();
  TBasePool* found = nullptr;
  // A success leaves no "Error" element, even one already in the output.
  if (!failed && pools.TryFindOfClass<TTextNodePool>("Error", found)) pools.Remove(found);
  if (failed) WriteError();
  if (!pools.TryFindOfClass<TTextNodePool>("Status", found)) {
    auto created = std::make_unique<TTextNodePool>();
    found = created.get();
    pools.AddNamed("Status", std::move(created));
  }
  // On success the code is 0, so "Status" reads "0".
  static_cast<TTextNodePool*>(found)->Text = std::to_string(error_.Code);
}

}  // namespace gateway

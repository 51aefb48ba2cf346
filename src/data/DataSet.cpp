/*
 * Implements the fields and the client-side cursor declared in DataSet.h. A dataset keeps a shared
 * RecordStore holding the result and an index of that store's row numbers, which is its view: rows
 * not deleted, matching the filter, in sort order. The index is rebuilt whenever the store's
 * ShapeVersion differs from the one last seen, so clones over the same store stay current. A field
 * never holds a value itself: ReadCell gives the store row at the cursor, or row 0 of the edit
 * buffer while editing or inserting. Writes land only in that buffer, and Post copies it into the
 * store.
 */
#include "data/DataSet.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/Errors.h"
#include "data/ValueText.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// Every dataset and field error in this file goes through here, so callers can catch a single
// exception type, EDatabaseError, carrying the message built at the call site.
[[noreturn]] void Fail(const std::string& message) { throw EDatabaseError(message); }

}  // namespace

// ---------------------------------------------------------------------------
// Field

Field::Field(DataSet& owner, int index, const FieldDef& def)
    : owner_(owner),
      index_(index),
      name_(def.Name),
      type_(def.DataType),
      size_(def.Size),
      precision_(def.Precision),
      scale_(def.NumericScale),
      visible_((def.Attributes & faHiddenCol) == 0),
      read_only_((def.Attributes & faReadonly) != 0),
      required_((def.Attributes & faRequired) != 0) {}

// With no current record ReadCell gives no column, which reads as null. While editing or
// inserting, the value comes from the edit buffer, not the stored row.
bool Field::IsNull() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr || cell.column->IsNull(cell.row);
}

bool Field::HoldsRawText() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column != nullptr && cell.column->IsRaw(cell.row);
}

std::string Field::UnreadableReason() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr ? std::string() : cell.column->UnreadableReason(cell.row);
}

// StoredText first, then the owner's AdjustFieldText hook, which does nothing in the base DataSet.
std::string Field::AsString() const {
  std::string text = StoredText();
  owner_.AdjustFieldText(*this, text);
  return text;
}

std::string Field::StoredText() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr ? std::string() : cell.column->Text(cell.row);
}

// Reads the full 64-bit value and then narrows it. A stored 3000000000 is above 2147483647, so it
// raises naming the field instead of wrapping.
int32_t Field::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    Fail("Field '" + name_ + "' holds " + std::to_string(value) +
         ", which is out of the range of an integer");
  }
  return static_cast<int32_t>(value);
}

int64_t Field::AsLargeInt() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr ? 0 : cell.column->LargeInt(cell.row);
}

double Field::AsFloat() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr ? 0 : cell.column->Float(cell.row);
}

bool Field::AsBoolean() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column != nullptr && cell.column->Boolean(cell.row);
}

DateTime Field::AsDateTime() const {
  const auto cell = owner_.ReadCell(index_);
  return cell.column == nullptr ? DateTime{} : cell.column->DateTimeValue(cell.row);
}

// Null and raw text are checked before the type switch. A value kept as raw text is returned as
// that text whatever the field's type. Types the switch does not name (text among them) go through
// AsString, so the dataset's adjustment applies.
DataValue Field::Value() const {
  const auto cell = owner_.ReadCell(index_);
  if (cell.column == nullptr || cell.column->IsNull(cell.row)) return DataValue();
  if (cell.column->IsRaw(cell.row)) return DataValue(cell.column->RawText(cell.row));
  switch (type_) {
    case ftBoolean:
      return DataValue(AsBoolean());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
      return DataValue(AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return DataValue(AsFloat());
    case ftDate:
    case ftTime:
    case ftDateTime:
      return DataValue(AsDateTime());
    case ftBlob:
    case ftGraphic:
    case ftBytes:
      // Binary types copy their bytes out as a Bytes value; they are not turned into text.
      return DataValue::Bytes(std::string(cell.column->Bytes(cell.row)));
    default:
      return DataValue(AsString());
  }
}

// Writes go to a scratch row of the edit buffer first; only a value the
// field's type accepts (one that did not end up as raw text) is copied into
// the record, so a rejected value leaves the field as it was.
template <class Write>
void Field::WriteChecked(Write write, const char* kind) {
  // WriteColumn raises unless the dataset is editing or inserting, the field is writable and it is
  // not a dataset field.
  Column& column = owner_.WriteColumn(*this);
  constexpr uint32_t kRecord = 0, kScratch = 1;
  // Text and binary columns are written straight into the record row, with no raw-text check.
  if (IsTextType(type_) || IsBinaryType(type_)) {
    write(column, kRecord);
  } else {
    write(column, kScratch);
    // The column kept the value as raw text because it did not convert. The scratch row is nulled
    // so the next write starts clean, and the record row is left untouched.
    if (column.IsRaw(kScratch)) {
      const std::string text = column.RawText(kScratch);
      column.SetNull(kScratch);
      Fail("'" + text + "' is not a valid " + kind + " value for field '" + name_ + "'");
    }
    // Only a value that converted is copied from scratch into the record.
    column.CopyValue(kRecord, column, kScratch);
  }
  // Setting modified_ makes CheckBrowseMode post this record rather than cancel it.
  owner_.modified_ = true;
}

void Field::SetAsString(std::string_view value) {
  // The kind appears only in the rejection message. For example, "abc" written to an integer field
  // raises "'abc' is not a valid integer value for field 'X'".
  const char* kind = IsIntegerType(type_)  ? "integer"
                     : type_ == ftBoolean  ? "Boolean"
                     : IsDateTimeType(type_) ? "date-time"
                                             : "numeric";
  WriteChecked([&](Column& column, uint32_t row) { column.SetText(row, value); }, kind);
}

void Field::SetAsLargeInt(int64_t value) {
  WriteChecked([&](Column& column, uint32_t row) { column.SetInteger(row, value); },
               IsIntegerType(type_) ? "in-range integer" : FieldTypeName(type_));
}

void Field::SetAsFloat(double value) {
  // std::round rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. NaN, infinities
  // and magnitudes of 9.2e18 or more reach the column unrounded, and the column decides.
  if (IsIntegerType(type_) && std::isfinite(value) && std::fabs(value) < 9.2e18) {
    value = std::round(value);  // an integer field takes a number rounded, as it reads one
  }
  WriteChecked([&](Column& column, uint32_t row) { column.SetFloat(row, value); },
               FieldTypeName(type_));
}

void Field::SetAsBoolean(bool value) {
  WriteChecked([&](Column& column, uint32_t row) { column.SetBoolean(row, value); },
               FieldTypeName(type_));
}

void Field::SetAsDateTime(const DateTime& value) {
  WriteChecked([&](Column& column, uint32_t row) { column.SetDateTime(row, value); },
               FieldTypeName(type_));
}

// Dispatches on the value's kind to the matching setter, so each kind gets that setter's check.
// Null clears the field, and bytes are written through WriteChecked directly.
void Field::SetValue(const DataValue& value) {
  switch (value.GetKind()) {
    case DataValue::kNull:
      Clear();
      break;
    case DataValue::kBoolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case DataValue::kInteger:
      SetAsLargeInt(value.AsInteger());
      break;
    case DataValue::kFloat:
      SetAsFloat(value.AsFloat());
      break;
    case DataValue::kDateTime:
      SetAsDateTime(value.AsDateTime());
      break;
    case DataValue::kBytes: {
      const std::string bytes = value.AsString();
      WriteChecked([&](Column& column, uint32_t row) { column.SetBytes(row, bytes); },
                   FieldTypeName(type_));
      break;
    }
    case DataValue::kString:
      SetAsString(value.AsString());
      break;
  }
}

// Nulls the record row directly, without the scratch step; WriteColumn's state and read-only
// checks still apply.
void Field::Clear() {
  owner_.WriteColumn(*this).SetNull(0);
  owner_.modified_ = true;
}

// ---------------------------------------------------------------------------
// DataSet

DataSet::DataSet() = default;
DataSet::~DataSet() = default;

// Does nothing when already open, so DoBeforeOpen runs only on a closed dataset.
void DataSet::Open() {
  if (Active()) return;
  DoBeforeOpen();
  InternalOpen();
}

// store_ must be set before InitFieldDefs and MakeFields, which read it. The filter and sort are
// dropped because they were parsed against the previous result, so Rebuild indexes every row not
// deleted, in result order.
void DataSet::InternalOpen() {
  std::shared_ptr<RecordStore> store = OpenStore();
  store_ = std::move(store);
  InitFieldDefs();
  MakeFields();
  filter_.clear();
  filter_criterion_.reset();
  sort_.clear();
  sort_keys_.clear();
  state_ = dsBrowse;
  modified_ = false;
  Rebuild();
  position_ = 0;
  eof_ = bof_ = index_.empty();
}

// Derived datasets that fill themselves from a database override this; the base always raises.
std::shared_ptr<RecordStore> DataSet::OpenStore() {
  Fail("The dataset has nothing to open: it needs a query or CreateDataSet");
}

void DataSet::InitFieldDefs() { field_defs_ = store_->Defs(); }

void DataSet::AdjustFieldText(const Field&, std::string&) const {}

// Field i is made from column i of the store. ReadCell and WriteColumn rely on a field's Index
// being its column number.
void DataSet::MakeFields() {
  fields_.clear();
  for (size_t i = 0; i < field_defs_.size(); ++i) {
    FieldDef def = field_defs_[i];
    def.DataType = store_->ColumnAt(i).Type();  // the stored type is what the field reads
    fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), def));
  }
}

// The data types are checked before anything is built, so a bad definition leaves the dataset
// closed. DoBeforeOpen and OpenStore are not used here, and the new result starts empty, so Eof
// and Bof are both true.
void DataSet::CreateDataSet(std::vector<FieldDef> defs) {
  Close();
  for (const FieldDef& def : defs) {
    if (def.DataType == ftUnknown) Fail("Field '" + def.Name + "' needs a data type");
  }
  ResultBuilder builder;
  builder.DefineColumns(std::move(defs));
  const auto store = builder.Finish();
  // Declared sizes are kept as given (Finish raises a size of 0 to 1 only).
  store_ = store;
  InitFieldDefs();
  MakeFields();
  state_ = dsBrowse;
  modified_ = false;
  Rebuild();
  position_ = 0;
  eof_ = bof_ = true;
}

// InternalClose runs while fields and store still exist. A pending edit is dropped with the
// buffer; it is not posted.
void DataSet::Close() {
  if (!Active()) return;
  InternalClose();
  fields_.clear();
  field_defs_.clear();
  buffer_.reset();
  store_.reset();
  index_.clear();
  filter_.clear();
  filter_criterion_.reset();
  sort_.clear();
  sort_keys_.clear();
  state_ = dsInactive;
  eof_ = bof_ = true;
  modified_ = false;
  position_ = 0;
}

Field& DataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    Fail("Field index " + std::to_string(index) + " out of range (the dataset has " +
         std::to_string(FieldCount()) + " fields)");
  }
  return *fields_[static_cast<size_t>(index)];
}

Field* DataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    if (SameTextAscii(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
  Field* field = FindField(name);
  if (field == nullptr) Fail("Field '" + std::string(name) + "' not found");
  return *field;
}

void DataSet::RequireActive() const {
  if (!Active()) Fail("Cannot perform this operation on a closed dataset");
}

// Sync runs before the emptiness check, so rows added or deleted through a clone count.
void DataSet::RequireRecord() const {
  RequireActive();
  Sync();
  if (index_.empty()) Fail("Cannot perform this operation on an empty dataset");
}

void DataSet::RequireModifiable() const {
  RequireActive();
  if (read_only_) Fail("Cannot modify a read-only dataset");
}

// Brings this view up to date after rows were added or deleted through
// another view of the same result.
void DataSet::Sync() const {
  // The view is rebuilt only when the store's shape changed since this view last indexed it. Value
  // edits alone do not trigger a rebuild.
  if (store_ && store_->ShapeVersion() != seen_version_) Rebuild();
}

// The current store row stays current when it is still in the view. Otherwise the cursor goes to
// position 0. For example, if the cursor is at position 3 on store row 7 and a sort moves row 7 to
// the front, position becomes 0. Eof and Bof are reset only when the view ends empty.
void DataSet::Rebuild() const {
  const bool had_record = !index_.empty() && position_ < index_.size();
  const uint32_t current = had_record ? index_[position_] : 0;
  index_.clear();
  const uint32_t rows = store_->RowCount();
  index_.reserve(rows);
  for (uint32_t row = 0; row < rows; ++row) {
    if (store_->IsDeleted(row)) continue;
    if (filter_criterion_ && !filter_criterion_->Matches(*store_, row)) continue;
    index_.push_back(row);
  }
  ApplySort();
  seen_version_ = store_->ShapeVersion();
  position_ = 0;
  if (had_record) {
    const auto found = std::find(index_.begin(), index_.end(), current);
    if (found != index_.end()) position_ = static_cast<size_t>(found - index_.begin());
  }
  if (index_.empty()) eof_ = bof_ = true;
}

// Keys are compared in order, and the first non-zero comparison decides; descending flips it. With
// keys (A asc, B desc), rows equal on A come greatest B first. Because the sort is stable, rows
// equal on every key keep result order.
void DataSet::ApplySort() const {
  if (sort_keys_.empty()) return;
  const RecordStore& store = *store_;
  std::stable_sort(index_.begin(), index_.end(), [&](uint32_t a, uint32_t b) {
    for (const auto& [column, descending] : sort_keys_) {
      const int order = store.ColumnAt(column).Compare(a, b);
      if (order != 0) return descending ? order > 0 : order < 0;
    }
    return false;
  });
}

// While editing or inserting, reads always go to buffer row 0, so getters show the unposted value.
// On an empty view the column is null and the getters give their null defaults.
DataSet::Cell DataSet::ReadCell(int field) const {
  if (state_ == dsEdit || state_ == dsInsert) {
    return {&buffer_->ColumnAt(static_cast<size_t>(field)), 0};
  }
  if (!Active()) Fail("Cannot read field values of a closed dataset");
  Sync();
  if (index_.empty()) return {nullptr, 0};
  return {&store_->ColumnAt(static_cast<size_t>(field)), index_[position_]};
}

Column& DataSet::WriteColumn(const Field& field) {
  if (state_ != dsEdit && state_ != dsInsert) {
    Fail("Dataset not in edit or insert mode (writing field '" + field.FieldName() + "')");
  }
  if (field.ReadOnly()) Fail("Field '" + field.FieldName() + "' cannot be modified");
  if (field.DataType() == ftDataSet) {
    Fail("Field '" + field.FieldName() + "' is a dataset field and holds no value");
  }
  return buffer_->ColumnAt(static_cast<size_t>(field.Index()));
}

// CheckBrowseMode runs first, so any cursor move posts a modified record or cancels an untouched
// one. The scroll handlers fire even when the move does not change the position.
void DataSet::Scroll(const std::function<void()>& move) {
  RequireActive();
  CheckBrowseMode();
  Sync();
  if (BeforeScroll) BeforeScroll(*this);
  move();
  if (AfterScroll) AfterScroll(*this);
}

void DataSet::First() {
  Scroll([this] {
    position_ = 0;
    eof_ = bof_ = index_.empty();
  });
}

void DataSet::Last() {
  Scroll([this] {
    position_ = index_.empty() ? 0 : index_.size() - 1;
    eof_ = bof_ = index_.empty();
  });
}

// At the last record the position stays and only Eof is set. Bof is cleared only by a real step.
void DataSet::Next() {
  Scroll([this] {
    if (position_ + 1 < index_.size()) {
      ++position_;
      bof_ = false;
    } else {
      eof_ = true;
    }
  });
}

void DataSet::Prior() {
  Scroll([this] {
    if (position_ > 0 && !index_.empty()) {
      --position_;
      eof_ = false;
    } else {
      bof_ = true;
    }
  });
}

// Steps one record at a time and stops at either end. For example, with 5 records at position 3,
// MoveBy(3) steps once to position 4, sets Eof and returns 1. A backward move returns a negative
// count.
int DataSet::MoveBy(int distance) {
  int moved = 0;
  Scroll([&] {
    while (distance > 0) {
      if (position_ + 1 >= index_.size()) {
        eof_ = true;
        break;
      }
      ++position_;
      ++moved;
      --distance;
      bof_ = false;
    }
    while (distance < 0) {
      if (position_ == 0 || index_.empty()) {
        bof_ = true;
        break;
      }
      --position_;
      --moved;
      ++distance;
      eof_ = false;
    }
  });
  return moved;
}

// An insert in progress counts as a record, so a dataset with no rows but an open Append is not
// empty.
bool DataSet::IsEmpty() const {
  if (!Active()) return true;
  Sync();
  return index_.empty() && state_ != dsInsert;
}

int DataSet::RecordCount() const {
  if (!Active()) return 0;
  Sync();
  return static_cast<int>(index_.size());
}

// The record being inserted has no place in the view yet, so its number is 0.
int DataSet::RecNo() const {
  if (!Active() || state_ == dsInsert) return 0;
  Sync();
  return index_.empty() ? 0 : static_cast<int>(position_) + 1;
}

// Record numbers are 1-based: number 1 is position 0. An empty dataset raises in RequireRecord
// before the range check.
void DataSet::SetRecNo(int record_number) {
  RequireRecord();
  if (record_number < 1 || static_cast<size_t>(record_number) > index_.size()) {
    Fail("Record number " + std::to_string(record_number) + " out of range (the dataset has " +
         std::to_string(index_.size()) + " records)");
  }
  Scroll([&] {
    position_ = static_cast<size_t>(record_number) - 1;
    eof_ = bof_ = false;
  });
}

// Row 0 of the buffer is the new record, and row 1 is the scratch row WriteChecked uses to test a
// value. Every field starts null.
void DataSet::Append() {
  RequireModifiable();
  CheckBrowseMode();
  buffer_ = std::make_unique<RecordStore>(store_->Defs());
  buffer_->AddRow();  // the record
  buffer_->AddRow();  // scratch row for checking a value before it is taken
  state_ = dsInsert;
  modified_ = false;
}

// Calling this while already editing or inserting keeps the current buffer. Otherwise every column
// of the current store row is copied into buffer row 0, so unchanged fields post back as they
// were.
void DataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  RequireModifiable();
  RequireRecord();
  buffer_ = std::make_unique<RecordStore>(store_->Defs());
  buffer_->AddRow();
  buffer_->AddRow();
  const uint32_t row = index_[position_];
  for (size_t i = 0; i < store_->ColumnCount(); ++i) {
    buffer_->ColumnAt(i).CopyValue(0, store_->ColumnAt(i), row);
  }
  state_ = dsEdit;
  modified_ = false;
}

// Sync runs before position_ is used as the edited row. An insert adds a store row and appends it
// to the end of this view without filtering or sorting it. Storing the store's version afterwards
// keeps the next Sync from rebuilding this view for its own insert.
void DataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  Sync();
  uint32_t row = 0;
  if (state_ == dsInsert) {
    row = store_->AddRow();
  } else {
    row = index_[position_];
  }
  for (size_t i = 0; i < store_->ColumnCount(); ++i) {
    store_->ColumnAt(i).CopyValue(row, buffer_->ColumnAt(i), 0);
  }
  if (state_ == dsInsert) {
    index_.push_back(row);
    seen_version_ = store_->ShapeVersion();
    position_ = index_.size() - 1;
  }
  eof_ = bof_ = false;
  buffer_.reset();
  state_ = dsBrowse;
  modified_ = false;
}

// Edits only ever reached the buffer, so discarding it is the whole undo; the store is untouched.
void DataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  buffer_.reset();
  state_ = dsBrowse;
  modified_ = false;
  Sync();
  eof_ = bof_ = index_.empty();
}

// An insert in progress is only discarded. Otherwise a pending edit is cancelled, not posted,
// before the stored row is marked deleted. The cursor then rests on the following record, or on
// the previous one when the last was removed: deleting position 2 of 3 leaves position 1.
void DataSet::Delete() {
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  RequireModifiable();
  Cancel();
  RequireRecord();
  store_->Delete(index_[position_]);
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(position_));
  seen_version_ = store_->ShapeVersion();
  if (position_ >= index_.size() && position_ > 0) --position_;
  eof_ = bof_ = index_.empty();
}

// Cancel restores nothing visible here, because an untouched buffer equals the stored row or an
// empty insert.
void DataSet::CheckBrowseMode() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

// The criterion is parsed before Scroll, so a syntax error raises before the scroll handlers run.
// The search includes the start record: with skip 0 the current record can match. For example, at
// position 4 with skip 1 forward, the search begins at position 5. Moving past either end gives
// false.
bool DataSet::Find(std::string_view criterion, int skip_records, bool forward) {
  RequireActive();
  CheckBrowseMode();
  Sync();
  const Criterion parsed = Criterion::Parse(criterion, *store_);
  bool found = false;
  Scroll([&] {
    if (index_.empty()) {
      eof_ = bof_ = true;
      return;
    }
    const int64_t count = static_cast<int64_t>(index_.size());
    int64_t i = static_cast<int64_t>(position_) + (forward ? skip_records : -skip_records);
    for (; i >= 0 && i < count; i += forward ? 1 : -1) {
      if (parsed.Matches(*store_, index_[static_cast<size_t>(i)])) {
        position_ = static_cast<size_t>(i);
        eof_ = bof_ = false;
        found = true;
        return;
      }
    }
    if (forward) {
      position_ = index_.size() - 1;
      eof_ = true;
    } else {
      position_ = 0;
      bof_ = true;
    }
  });
  return found;
}

// The criterion is parsed before anything changes, so an invalid one keeps the old filter. A blank
// criterion removes the filter, and the cursor returns to the first record.
void DataSet::SetFilter(std::string_view criterion) {
  RequireActive();
  CheckBrowseMode();
  std::shared_ptr<const Criterion> parsed;
  if (!Trim(criterion).empty()) {
    parsed = std::make_shared<const Criterion>(Criterion::Parse(criterion, *store_));
  }
  filter_ = std::string(criterion);
  filter_criterion_ = std::move(parsed);
  Rebuild();
  position_ = 0;
  eof_ = bof_ = index_.empty();
}

// The whole string is parsed before sort_ changes, so an error keeps the old order. Items are
// split on commas first, so a bracketed name cannot contain a comma, though it may contain blanks.
// For example, "[Order No] DESC, Qty" gives Order No descending, then Qty ascending.
void DataSet::SetSort(std::string_view fields) {
  RequireActive();
  CheckBrowseMode();
  std::vector<std::pair<size_t, bool>> keys;
  std::string_view rest = fields;
  while (!Trim(rest).empty()) {
    const size_t comma = rest.find(',');
    std::string item = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (item.empty()) continue;
    bool descending = false;
    std::string name;
    if (item.front() == '[') {
      const size_t close = item.find(']');
      if (close == std::string::npos) Fail("Invalid sort \"" + std::string(fields) + "\": \"]\" expected");
      name = item.substr(1, close - 1);
      item = Trim(item.substr(close + 1));
    } else {
      const size_t blank = item.find_last_of(" \t");
      name = item;
      if (blank != std::string::npos) {
        const std::string word = item.substr(blank + 1);
        if (SameTextAscii(word, "ASC") || SameTextAscii(word, "DESC")) {
          name = Trim(item.substr(0, blank));
          item = word;
        } else {
          // A last word that is not ASC or DESC stays part of the name: "Unit Price" is looked up
          // as one field.
          item.clear();
        }
      } else {
        item.clear();
      }
    }
    if (SameTextAscii(item, "DESC")) {
      descending = true;
    } else if (!item.empty() && !SameTextAscii(item, "ASC")) {
      Fail("Invalid sort \"" + std::string(fields) + "\": ASC or DESC expected after '" + name + "'");
    }
    const Field* field = FindField(name);
    if (field == nullptr) Fail("Invalid sort \"" + std::string(fields) + "\": field '" + name + "' not found");
    keys.emplace_back(static_cast<size_t>(field->Index()), descending);
  }
  sort_ = std::string(fields);
  sort_keys_ = std::move(keys);
  Rebuild();  // keeps the current record current
}

// The clone holds the same store_ pointer, so rows and values posted through the original show in
// it. Sizes, visibility, read-only flags and nested datasets are copied field by field.
std::unique_ptr<DataSet> DataSet::Clone() const {
  RequireActive();
  auto clone = std::make_unique<DataSet>();
  clone->store_ = store_;
  clone->field_defs_ = field_defs_;
  clone->MakeFields();
  for (size_t i = 0; i < fields_.size(); ++i) {
    clone->fields_[i]->SetSize(fields_[i]->Size());
    clone->fields_[i]->SetVisible(fields_[i]->Visible());
    clone->fields_[i]->SetReadOnly(fields_[i]->ReadOnly());
    clone->fields_[i]->SetNestedDataSet(fields_[i]->nested_);
  }
  clone->read_only_ = true;
  clone->state_ = dsBrowse;
  clone->Rebuild();
  clone->position_ = 0;
  clone->eof_ = clone->bof_ = clone->index_.empty();
  return clone;
}

// A bookmark is the store row number. It therefore holds across sorts and filters, and in clones
// sharing the store, for as long as that row is in the view.
Bookmark DataSet::GetBookmark() const {
  RequireRecord();
  return index_[position_];
}

bool DataSet::BookmarkValid(Bookmark bookmark) const {
  if (!Active()) return false;
  Sync();
  return std::find(index_.begin(), index_.end(), bookmark) != index_.end();
}

// Raises when the row was deleted or is filtered out of this view. The lookup runs after
// CheckBrowseMode, so a just-posted insert can be reached.
void DataSet::GotoBookmark(Bookmark bookmark) {
  RequireActive();
  CheckBrowseMode();
  Sync();
  const auto found = std::find(index_.begin(), index_.end(), bookmark);
  if (found == index_.end()) Fail("Record not found: the bookmark names no record of this dataset");
  Scroll([&] {
    position_ = static_cast<size_t>(found - index_.begin());
    eof_ = bof_ = false;
  });
}

// Counts the index's capacity, not its size, and does not include the edit buffer.
size_t DataSet::HeldBytes() const {
  size_t bytes = index_.capacity() * sizeof(uint32_t);
  if (store_) bytes += store_->HeldBytes();
  return bytes;
}

}  // namespace gateway

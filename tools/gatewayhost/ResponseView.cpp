#include "gatewayhost/ResponseView.h"

#include <algorithm>
#include <utility>

#include "gatewayhost/ResponseReader.h"
#include "gatewayhost/TextWidth.h"

namespace gateway::host {

namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kNotXml = "(the response is not XML)\n";

// No line of the view ends in blanks.
std::string WithoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// "72 rows", or "72 rows, the first 10 shown" when not all are.
std::string RowCount(size_t rows, std::optional<size_t> max_rows, std::string_view one,
                     std::string_view many) {
  std::string text = std::to_string(rows) + " " + std::string(rows == 1 ? one : many);
  if (max_rows && *max_rows < rows) text += ", the first " + std::to_string(*max_rows) + " shown";
  return text;
}

// One line of cells, each padded to its column's width; the last cell is not
// padded, so no line ends in blanks.
std::string Line(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t column = 0; column < widths.size(); ++column) {
    const std::string cell = column < cells.size() ? cells[column] : std::string();
    if (column > 0) line += kColumnGap;
    line += cell;
    if (column + 1 < widths.size()) line.append(widths[column] - DisplayWidth(cell), ' ');
  }
  return WithoutTrailingBlanks(std::move(line)) + "\n";
}

// "Label: text" with the label padded, so that the texts of a block line up;
// an empty label continues the text above.
std::string Field(std::string_view label, std::string_view text) {
  std::string line(label);
  if (!line.empty()) line += ":";
  line.append(line.size() < 10 ? 10 - line.size() : 1, ' ');
  line += OneLine(text);
  return WithoutTrailingBlanks(std::move(line)) + "\n";
}

// The cells as they show on one line each.
std::vector<std::string> OneLineCells(const std::vector<std::string>& values) {
  std::vector<std::string> cells;
  cells.reserve(values.size());
  for (const std::string& value : values) cells.push_back(OneLine(value));
  return cells;
}

// Widens the columns to take the cells; every column at least one wide, so
// that its rule shows.
void Widen(std::vector<size_t>& widths, const std::vector<std::string>& cells) {
  if (widths.size() < cells.size()) widths.resize(cells.size(), 1);
  for (size_t column = 0; column < cells.size(); ++column)
    widths[column] = std::max(widths[column], DisplayWidth(cells[column]));
}

// The header line and a rule under each name.
std::string TableHead(const std::vector<std::string>& header, const std::vector<size_t>& widths) {
  std::vector<std::string> rules;
  for (const size_t width : widths) rules.emplace_back(width, '-');
  return Line(header, widths) + Line(rules, widths);
}

std::string DataSetCaption(size_t rows, std::optional<size_t> max_rows) {
  return "DataSet (" + RowCount(rows, max_rows, "row", "rows") + "):\n";
}

std::string RenderObject(const ObjectDescription& object, std::optional<size_t> max_rows);

// A part other than a DataSet as the view shows it.
std::string RenderOtherPart(const ResponsePart& part, std::optional<size_t> max_rows) {
  return part.kind == ResponsePart::Kind::kObject ? RenderObject(part.object, max_rows)
                                                  : Field(part.name, part.text);
}

// Error and Status, which end the view.
std::string RenderOutcome(const ResponseContent& content) {
  std::string view;
  if (content.error) view += Field("Error", *content.error);
  return view + Field("Status", content.status.value_or("(none)"));
}

std::string RenderObject(const ObjectDescription& object, std::optional<size_t> max_rows) {
  std::string view = Field("Object", object.id);
  view += Field("Name", object.name);
  view += Field("Desc", object.desc);
  if (object.memos.empty()) view += Field("Memos", "(none)");
  for (size_t i = 0; i < object.memos.size(); ++i) {
    view += Field(i == 0 ? "Memos" : "", object.memos[i]);
  }
  std::string methods;
  for (const std::string& method : object.methods)
    methods += (methods.empty() ? "" : ", ") + method;
  view += Field("Methods", methods.empty() ? "(none)" : methods);
  view += "Properties (" +
          RowCount(object.properties.rows.size(), max_rows, "property", "properties") + "):\n";
  return view + RenderTable(object.properties, max_rows);
}

}  // namespace

std::string RenderTable(const TextTable& table, std::optional<size_t> max_rows) {
  const size_t shown = std::min(table.rows.size(), max_rows.value_or(table.rows.size()));
  const std::vector<std::string> header = OneLineCells(table.header);
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> widths;
  Widen(widths, header);
  for (size_t i = 0; i < shown; ++i) {
    rows.push_back(OneLineCells(table.rows[i]));
    Widen(widths, rows.back());
  }
  std::string view = TableHead(header, widths);
  for (const auto& cells : rows) view += Line(cells, widths);
  return view;
}

std::string RenderResponse(const ResponseContent& content, std::optional<size_t> max_rows) {
  if (!content.is_xml) return std::string(kNotXml);
  std::string view;
  for (const ResponsePart& part : content.parts) {
    if (part.kind == ResponsePart::Kind::kDataSet) {
      view += DataSetCaption(part.table.RowCount(), max_rows) + RenderTable(part.table, max_rows);
    } else {
      view += RenderOtherPart(part, max_rows);
    }
  }
  return view + RenderOutcome(content);
}

namespace {

// The first reading of a response for its view: everything but the rows,
// and the width of each column of every DataSet over the rows to be shown.
class ColumnMeasure : public ResponseCollector {
 public:
  ColumnMeasure(std::string_view separator, std::optional<size_t> max_rows)
      : ResponseCollector(separator, 0), max_rows_(max_rows) {}

  void DataSet(std::vector<std::string> header) override {
    widths.emplace_back();
    Widen(widths.back(), OneLineCells(header));
    ResponseCollector::DataSet(std::move(header));
  }
  bool Row(std::string_view data) override {
    if (!max_rows_ || content.parts.back().table.more_rows < *max_rows_)
      Widen(widths.back(), OneLineCells(SplitList(data, Separator())));
    return ResponseCollector::Row(data);
  }

  std::vector<std::vector<size_t>> widths;  // of each DataSet in order

 private:
  std::optional<size_t> max_rows_;
};

// The second reading: the view in document order, the rows from the text
// and everything else from the first reading. Stops after the last row shown.
class ViewPrinter : public ResponseParts {
 public:
  ViewPrinter(const ColumnMeasure& measure, std::string_view separator,
              std::optional<size_t> max_rows, const std::function<void(std::string_view)>& write)
      : measure_(measure), separator_(separator), max_rows_(max_rows), write_(write) {
    for (size_t i = 0; i < Content().parts.size(); ++i) {
      if (Content().parts[i].kind != ResponsePart::Kind::kDataSet) continue;
      data_sets_.push_back(i);
      if (Shown(i) > 0) last_shown_ = data_sets_.size() - 1;
    }
  }

  // Whether any row is shown at all: without one, no second reading.
  bool ShowsRows() const { return last_shown_.has_value(); }

  void DataSet(std::vector<std::string>) override {
    data_set_ = next_data_set_++;
    const size_t part = data_sets_[data_set_];
    PrintPartsBefore(part);
    PrintDataSetHead(part, data_set_);
    next_part_ = part + 1;
    printed_rows_ = 0;
  }
  bool Row(std::string_view data) override {
    const size_t shown = Shown(data_sets_[data_set_]);
    if (printed_rows_ < shown) {
      Print(Line(OneLineCells(SplitList(data, separator_)), measure_.widths[data_set_]));
      ++printed_rows_;
    }
    return !(data_set_ == *last_shown_ && printed_rows_ == shown);
  }
  void Object(ObjectDescription) override {}
  void Text(std::string, std::string) override {}

  // Everything after the last part printed, then Error and Status.
  void Finish() {
    PrintPartsBefore(Content().parts.size());
    Print(RenderOutcome(Content()));
    Flush();
  }

 private:
  const ResponseContent& Content() const { return measure_.content; }

  size_t Shown(size_t part) const {
    const size_t rows = Content().parts[part].table.RowCount();
    return std::min(rows, max_rows_.value_or(rows));
  }

  void PrintDataSetHead(size_t part, size_t data_set) {
    const TextTable& table = Content().parts[part].table;
    Print(DataSetCaption(table.RowCount(), max_rows_) +
          TableHead(OneLineCells(table.header), measure_.widths[data_set]));
  }

  // The parts from the next one up to `end`: those the rows are not read for.
  void PrintPartsBefore(size_t end) {
    for (; next_part_ < end; ++next_part_) {
      const ResponsePart& part = Content().parts[next_part_];
      if (part.kind == ResponsePart::Kind::kDataSet) {
        const auto at = std::find(data_sets_.begin(), data_sets_.end(), next_part_);
        PrintDataSetHead(next_part_, static_cast<size_t>(at - data_sets_.begin()));
      } else {
        Print(RenderOtherPart(part, max_rows_));
      }
    }
  }

  void Print(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= (1 << 16)) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) write_(buffer_);
    buffer_.clear();
  }

  const ColumnMeasure& measure_;
  std::string_view separator_;
  std::optional<size_t> max_rows_;
  const std::function<void(std::string_view)>& write_;
  std::vector<size_t> data_sets_;  // the part index of each DataSet
  std::optional<size_t> last_shown_;  // the last DataSet with rows shown
  size_t next_data_set_ = 0, data_set_ = 0, next_part_ = 0, printed_rows_ = 0;
  std::string buffer_;
};

}  // namespace

ResponseContent WriteResponseView(std::string_view xml, std::string_view separator,
                                  std::optional<size_t> max_rows,
                                  const std::function<void(std::string_view)>& write) {
  ColumnMeasure measure(separator, max_rows);
  measure.Finish(ReadResponseParts(xml, separator, measure));
  if (!measure.content.is_xml) {
    write(kNotXml);
    return std::move(measure.content);
  }
  ViewPrinter printer(measure, separator, max_rows, write);
  if (printer.ShowsRows()) ReadResponseParts(xml, separator, printer);
  printer.Finish();
  return std::move(measure.content);
}

}  // namespace gateway::host

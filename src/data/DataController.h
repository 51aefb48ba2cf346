// TDataController: the single gateway between the operators and the ERP
// database. It owns one connection (made and configured on first use), keeps a
// pool of reusable queries, runs statements and queries with the factory
// database put in place of "$$", and converts datasets to and from the
// library's row XML. TMyAdoQuery is the query class of its pool.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/KvAdoConnection.h"
#include "data/KvAdoQuery.h"

namespace gateway {

class DataSet;
class Field;

// A pooled query. OnDestroy runs first when the query ends, whoever ends it.
class TMyAdoQuery : public TKvADOQuery {
 public:
  TMyAdoQuery() = default;
  ~TMyAdoQuery() override;

  std::function<void(TMyAdoQuery&)> OnDestroy;

  // Why the last open through QueryData failed (empty after a success): the
  // controller keeps failing statements silent, but not unexplained.
  const std::string& LastError() const { return last_error_; }
  void SetLastError(std::string error) { last_error_ = std::move(error); }

 private:
  std::string last_error_;
};

// How the entries of a field list stand for the columns of a result.
enum class TFieldMatch {
  // Each entry names a field of the result, found by name (letter case aside).
  kByName,
  // Entry i stands for the result's column i: the entries were the select
  // list that made the result, each one column (an alias or an expression
  // as much as a name). A result with another number of columns than the
  // list has entries is matched by name.
  kByPosition,
};

// One column of row XML: the field whose values it writes (none: an empty
// item in every row) and the name its "Field" attribute gives it.
struct TRowColumn {
  Field* Source = nullptr;
  std::string Name;
};

class TDataController {
 public:
  // A controller that makes and configures its own connection on first use.
  TDataController();
  // A controller over an existing connection, which it neither reconfigures nor frees.
  explicit TDataController(TKvADOConnection* connection);
  ~TDataController();
  TDataController(const TDataController&) = delete;
  TDataController& operator=(const TDataController&) = delete;

  // The current factory database; "$$" in statements stands for it.
  std::string Database;

  // Runs a statement that returns no rows; the rows affected. Failures propagate.
  int64_t ExecuteSQL(const std::string& sql);
  // Runs statements that return no rows, in order, each as ExecuteSQL runs it
  // ("$$" put in place, the statement logged and traced as it runs), but
  // sent to a database server up to kBatchStatements in one round trip. The
  // rows affected together. The first failure propagates; no later batch is
  // sent (see DriverConnection::ExecuteBatch for the rest of a failing one).
  int64_t ExecuteSQLBatch(const std::vector<std::string>& statements);
  static constexpr size_t kBatchStatements = 100;
  // Runs a query and returns the pooled query holding its result, open and on
  // its first row. A statement that fails raises nothing: the query is then
  // not active. A failure to reach the database (connecting, or a link lost
  // while the query ran) propagates.
  TMyAdoQuery* QueryData(const std::string& sql);
  // Begins the transaction of a hand-over on the connection (connecting
  // first): the request's reading and marking run inside it, and every other
  // hand-over on the same database waits until it ends (see
  // Connection::BeginHandOver). The factory database is attached first: SQLite
  // attaches only outside a transaction and locks every attached database
  // when it begins one. The connection's CommitTrans or RollbackTrans ends it.
  void BeginHandOver();
  // What a lookup found: the text of the field on the first row when there is
  // a row; why the statement failed when it did.
  struct TLookup {
    bool Found = false;
    std::string Text;
    std::string Failure;
  };
  // The text of `field` on the first row of `sql`'s result. The query goes
  // back to the pool.
  TLookup LookupText(const std::string& sql, const std::string& field);

  // The distinct rows of a dataset's `fields`, copied into a temporary table
  // on the server and selected from there (inside a transaction that is always
  // rolled back), as row XML.
  std::string DistinctSelectToXML(DataSet& dataset, const std::vector<std::string>& fields,
                                  const std::string& where, const std::string& order_by,
                                  const std::string& node_name);

  // The columns that row XML of `fields` writes, one per entry. Matched by
  // name, an entry without a field (or with a hidden one, unless
  // `include_hidden`) keeps its place with an empty name and empty values.
  // Matched by position, entry i writes the values of column i, named as the
  // field the entry names when it names one (`tc001` as `TC001`), else as the
  // database named the column (the alias of `TC003 AS X`), else by the
  // entry's own text.
  static std::vector<TRowColumn> RowColumns(DataSet& dataset,
                                            const std::vector<std::string>& fields,
                                            bool include_hidden, TFieldMatch match);
  // Every field, in field order, under its own name.
  static std::vector<TRowColumn> RowColumns(DataSet& dataset, bool include_hidden);

  // Row XML of a dataset: `node_name` element holding "DataSet" (attribute
  // "Field": the column names) with one "Row" (attribute "Data") per record.
  // The columns are those of RowColumns; without a field list every field is
  // written, in field order.
  static std::string DataSetToXML(DataSet& dataset, const std::vector<std::string>& fields,
                                  bool include_hidden, const std::string& node_name,
                                  TFieldMatch match = TFieldMatch::kByName);
  static std::string DataSetToXML(DataSet& dataset, bool include_hidden,
                                  const std::string& node_name);
  // The same text as DataSetToXML, appended to `out` row by row without
  // building a document. False, with `out` as it was, when a value has no
  // faithful written form (see AppendAttributeValue): DataSetToXML then
  // gives what the document makes of it.
  static bool AppendDataSetXML(std::string& out, DataSet& dataset,
                               const std::vector<std::string>& fields, bool include_hidden,
                               const std::string& node_name,
                               TFieldMatch match = TFieldMatch::kByName);
  static bool AppendDataSetXML(std::string& out, DataSet& dataset, bool include_hidden,
                               const std::string& node_name);
  // The text a field contributes to a row line: a date-time in `date_format`
  // (as the request's DateFormat reads), binary data in hexadecimal (HexText),
  // any other value as its text.
  static std::string RowItemText(const Field& field, const std::string& date_format);
  // Appends the rows of row XML to a dataset; only the listed fields (every
  // field, without a list) take values, a binary field the bytes of its
  // hexadecimal text.
  static void XMLToDataSet(DataSet& dataset, const std::vector<std::string>& fields,
                           const std::string& xml);
  static void XMLToDataSet(DataSet& dataset, const std::string& xml);
  // A field by name, searched in nested datasets (depth first) when the
  // dataset has none of its own.
  static Field* FindFieldDeep(DataSet& dataset, const std::string& name);

  // Internal steps, public for the operators and tests that need them.
  TMyAdoQuery* GetQuery();
  void RemoveQuery(TMyAdoQuery* query);
  void SetConnectionParam();
  void SetQuerySQL(TMyAdoQuery& query, const std::string& sql);
  int64_t CreateTempTable(const std::vector<Field*>& fields, const std::string& table_name);
  // Every "$$" marker of the statement (not one inside a literal, quoted name
  // or comment, as the connection's engine reads them) replaced by the
  // factory database's prefix (nothing when Database is blank). Connects
  // when needed.
  std::string ApplyDatabasePrefix(const std::string& sql);
  // The dialect of the engine the connection reaches (connecting when
  // needed): how statements and the request's fragments in them are read.
  const Dialect& GetDialect();

  TKvADOConnection* Connection() const { return connection_; }
  // The connection, made, configured and connected first when needed.
  TKvADOConnection& OpenConnection();
  bool OwnsConnection() const { return owned_connection_ != nullptr; }
  const std::vector<std::unique_ptr<TMyAdoQuery>>& Queries() const { return queries_; }

 private:
  // The connection, made and configured from the gateway configuration first
  // when the controller has none.
  TKvADOConnection& RequireConnection();
  void ReleaseConnection();

  std::unique_ptr<TKvADOConnection> owned_connection_;
  TKvADOConnection* connection_ = nullptr;
  std::vector<std::unique_ptr<TMyAdoQuery>> queries_;
};

}  // namespace gateway

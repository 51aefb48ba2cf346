/*
 * Keeps the SQL text as lines, and each change through SetSQL, AddSQL or ClearSQL closes the query
 * and rebuilds the command text. With parameter checking on, it also rebuilds the parameter list,
 * keeping values by name. Every run goes through Statement, which returns the prepared statement
 * if one exists, or else prepares a one-off statement on the borrowed connection or on a private
 * connection built from the connection string. ExecSQL runs that statement for a row count, and
 * OpenStore fills a ResultBuilder and returns the finished RecordStore. The query registers with a
 * borrowed connection and unregisters when the connection changes or the query is destroyed.
 */
#include "data/Query.h"

#include "config/Errors.h"
#include "data/Connection.h"

namespace gateway {

Query::Query() = default;

Query::~Query() {
  // The statement is released while the connection is still set, and only then does the query
  // leave the connection's client list.
  statement_.reset();
  if (connection_ != nullptr) connection_->UnRegisterClient(*this);
}

void Query::SetConnection(Connection* connection) {
  // Setting the same connection again keeps the prepared statement and the registration as they
  // are.
  if (connection == connection_) return;
  Close();
  statement_.reset();
  if (connection_ != nullptr) connection_->UnRegisterClient(*this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->RegisterClient(*this);
}

void Query::SetConnectionString(std::string connection_string) {
  if (connection_string == connection_string_) return;
  Close();
  // A prepared statement from a borrowed connection stays, while one made on the private
  // connection is dropped along with that connection on the next line.
  if (connection_ == nullptr) statement_.reset();
  own_connection_.reset();
  connection_string_ = std::move(connection_string);
}

std::string Query::SQLText() const {
  std::string text;
  for (const std::string& line : sql_) {
    text += line;
    text += '\n';
  }
  return text;
}

SqlSyntax Query::TextSyntax() const {
  Connection* connection = connection_ != nullptr ? connection_ : own_connection_.get();
  if (connection != nullptr && connection->Connected()) return connection->GetDialect().Syntax();
  // This is used while no connection is open, for example before a private connection has
  // connected for the first time.
  return SqlSyntax::kSqlServer;
}

void Query::SetSQL(std::string_view text) {
  sql_.clear();
  // A value such as 'L1\r\nL2' keeps its carriage return: without it the
  // literal would no longer match the text the database holds.
  const std::string lines = StatementLineBreaks(text, TextSyntax());
  // Text "a\nb\n" gives the lines "a" and "b", and "a\n\nb" gives "a", "" and "b". A trailing line
  // feed adds no empty line, and empty text leaves no lines at all.
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    sql_.emplace_back(lines, start, end - start);
    start = end + 1;
  }
  SQLChanged();
}

void Query::AddSQL(std::string_view line) {
  sql_.emplace_back(line);
  SQLChanged();
}

void Query::ClearSQL() {
  sql_.clear();
  SQLChanged();
}

void Query::SetCommandText(std::string text) {
  statement_.reset();  // a prepared statement belongs to the old text
  command_text_ = std::move(text);
}

Parameters& Query::Params() {
  if (!params_) params_ = CreateParameters();
  return *params_;
}

std::unique_ptr<Parameters> Query::CreateParameters() { return std::make_unique<Parameters>(); }

void Query::SQLChanged() {
  Close();
  const std::string text = SQLText();
  // Markers are parsed only for text commands with ParamCheck on; a table name, or text with no
  // lines, is passed through unchanged.
  if (command_type_ == cmdText && param_check_ && !sql_.empty()) {
    std::vector<std::string> names;
    SetCommandText(ParseParameterMarkers(text, &names, TextSyntax()));
    // The new list keeps the values of parameters whose names survive.
    auto fresh = CreateParameters();
    for (const std::string& name : names) {
      Parameter& item = fresh->Add(name);
      // Params() still returns the old list here, because params_ is only swapped below. If no
      // list existed yet, Params() makes an empty one. SetName after Assign keeps the marker's
      // name on the copied item.
      if (const Parameter* old = Params().FindParam(name)) {
        item.Assign(*old);
        item.SetName(name);
      }
    }
    params_ = std::move(fresh);
  } else {
    SetCommandText(text);
  }
}

Connection& Query::RequireConnection() {
  // A borrowed connection takes precedence over the connection string.
  if (connection_ != nullptr) return *connection_;
  if (connection_string_.empty()) {
    throw EDatabaseError("The query has no connection: set a connection or a connection string");
  }
  // The private connection is made once and reused; SetConnectionString discards it.
  if (!own_connection_) {
    own_connection_ = std::make_unique<Connection>();
    own_connection_->SetConnectionString(connection_string_);
  }
  return *own_connection_;
}

std::string Query::DriverText() const {
  // For example, command text "orders" gives "select * from orders".
  if (command_type_ == cmdTable) return "select * from " + command_text_;
  return command_text_;
}

// The prepared statement, or a statement made for one run (kept in `temporary`).
DriverStatement& Query::Statement(std::unique_ptr<DriverStatement>& temporary) {
  // A statement prepared on a link that was lost goes with it: connecting
  // anew releases the statements of every query of the connection.
  if (statement_ && RequireConnection().Lost()) RequireConnection().Open();
  if (statement_) return *statement_;
  // Text made only of blanks, tabs and line breaks is rejected before anything is sent to the
  // driver.
  if (DriverText().find_first_not_of(" \t\r\n") == std::string::npos) {
    throw EDatabaseError("The query has no SQL text");
  }
  // The caller's `temporary` owns this statement, so the returned reference is valid only while
  // that variable lives.
  temporary = RequireConnection().Driver().Prepare(DriverText());
  return *temporary;
}

void Query::SetPrepared(bool prepared) {
  if (!prepared) {
    statement_.reset();
    return;
  }
  if (statement_) return;
  std::unique_ptr<DriverStatement> statement;
  // Statement prepares into the local pointer, and the query then keeps it as its own prepared
  // statement.
  Statement(statement);
  statement_ = std::move(statement);
}

void Query::DescribeParameters(Parameters& into) {
  std::unique_ptr<DriverStatement> temporary;
  Statement(temporary).DescribeParameters(into);
}

int64_t Query::ExecSQL() {
  std::unique_ptr<DriverStatement> temporary;
  DriverStatement& statement = Statement(temporary);
  return statement.Execute(Params(), command_timeout_);
}

std::shared_ptr<RecordStore> Query::OpenStore() {
  std::unique_ptr<DriverStatement> temporary;
  DriverStatement& statement = Statement(temporary);
  if (!statement.ReturnsRows()) {
    // Checked before running, so that opening never changes data by mistake.
    throw EDatabaseError("The statement returns no rows and cannot be opened; run it with "
                         "ExecSQL [statement: " + ShortenStatement(DriverText()) + "]");
  }
  ResultBuilder builder;
  statement.Open(Params(), command_timeout_, builder);
  // A driver that never calls DefineColumns leaves the builder without a store.
  if (!builder.Defined()) throw EDatabaseError("The driver returned no result");
  // The read-only state follows the lock type and is set before the store is returned.
  SetReadOnly(lock_type_ == ltReadOnly);
  return builder.Finish();
}

}  // namespace gateway

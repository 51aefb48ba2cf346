// One test database on any backend the data layer serves: an SQLite file read
// through the SQLite driver or through ODBC, or a database of its own on the
// PostgreSQL test server, through ODBC. A test written once against it runs on
// every backend; scripts are written with SQLite's (and SQL Server's) type
// names, which become PostgreSQL's on the server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/Connection.h"
#include "data/DataTestSupport.h"
#include "data/PgTestServer.h"
#include "data/Query.h"
#include "data/sqlite/SqliteTypes.h"
#include "text/TextCase.h"

namespace gateway::testing_data {

// The script with the type names PostgreSQL lacks replaced by its own:
// datetime -> timestamp(3), blob and image -> bytea, float -> double
// precision, bit -> boolean. Text in quotes is left alone.
inline std::string PostgresTypes(const std::string& script) {
  struct Rename {
    const char* from;
    const char* to;
  };
  constexpr Rename kRenames[] = {{"datetime", "timestamp(3)"}, {"blob", "bytea"},
                                 {"image", "bytea"},           {"float", "double precision"},
                                 {"bit", "boolean"}};
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::string out;
  for (size_t i = 0; i < script.size();) {
    const char c = script[i];
    if (c == '\'' || c == '"') {
      const size_t end = script.find(c, i + 1);
      const size_t stop = end == std::string::npos ? script.size() : end + 1;
      out.append(script, i, stop - i);
      i = stop;
    } else if (is_word(c)) {
      size_t end = i;
      while (end < script.size() && is_word(script[end])) ++end;
      const std::string word = script.substr(i, end - i);
      std::string replaced = word;
      for (const Rename& rename : kRenames) {
        if (SameTextAscii(word, rename.from)) replaced = rename.to;
      }
      out += replaced;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The first column of every row of `sql` (as text; NULL as ""), read through a
// new connection of the data layer that ends with the call; with `schema`,
// that schema is the search path first (PostgreSQL).
inline std::vector<std::string> ConnectionColumn(const std::string& connection_string,
                                                 const std::string& sql,
                                                 const std::string& schema = "") {
  Connection connection;
  connection.SetConnectionString(connection_string);
  if (!schema.empty()) {
    Query path;
    path.SetConnection(&connection);
    path.SetSQL("set search_path to " + schema);
    path.ExecSQL();
  }
  Query query;
  query.SetConnection(&connection);
  query.SetSQL(sql);
  query.Open();
  std::vector<std::string> values;
  for (; !query.Eof(); query.Next()) values.push_back(query.Fields(0).AsString());
  return values;
}

class TestDatabase {
 public:
  // `file`: the SQLite database file (made by the first Run); not used on the
  // server. `server`: another server than the shared one.
  TestDatabase(DriverKind kind, std::string file, const PgAddress* server = nullptr)
      : kind_(kind), file_(std::move(file)) {
    if (kind_ == DriverKind::kPostgres) scratch_ = std::make_unique<PgScratchDatabase>(server);
  }

  DriverKind Kind() const { return kind_; }
  bool OnServer() const { return kind_ == DriverKind::kPostgres; }
  const std::string& File() const { return file_; }
  const PgScratchDatabase& Scratch() const { return *scratch_; }

  // The ADO-style connection string (with its Provider item); on the server
  // the superuser's, which may make tables.
  std::string ConnectionString() const {
    if (!OnServer()) return ConnectionStringFor(kind_, file_);
    return "Provider=MSDASQL;" + scratch_->OdbcString();
  }
  // The connection string requests run with: on the server the module's own
  // login, which may read the tables and set TC035 of PURTC, nothing more.
  std::string RequestConnectionString() const {
    if (!OnServer()) return ConnectionString();
    return "Provider=MSDASQL;" + scratch_->GatewayOdbcString();
  }

  // Runs a script as the superuser; the module's login then gets what it
  // needs on the tables the script made.
  void Run(const std::string& script) const {
    if (OnServer()) {
      scratch_->Run(PostgresTypes(script));
      scratch_->GrantGateway();
    } else {
      RunSqlite(file_, script);
    }
  }

  // Runs a script in the company database `company`: the SQLite file
  // "<company>.db" beside the main one, or the schema of that name on the
  // server (made by the first call).
  void RunInCompany(const std::string& company, const std::string& script) const {
    if (OnServer()) {
      scratch_->Run("create schema if not exists " + company + "; set search_path to " + company +
                    "; " + PostgresTypes(script));
      scratch_->GrantGateway();
    } else {
      RunSqlite(CompanyDatabaseFile(file_, company), script);
    }
  }

  // The first column of every row of `sql` (as text; NULL as ""), read
  // through a connection of its own that ends with the call, never one the
  // library holds: it sees what is committed only. An SQLite file is read by
  // SQLite itself. With `company`, in that company database, as RunInCompany.
  std::vector<std::string> Column(const std::string& sql, const std::string& company = "") const {
    if (!OnServer()) {
      return SqliteColumn(company.empty() ? file_ : CompanyDatabaseFile(file_, company), sql);
    }
    return ConnectionColumn(ConnectionString(), sql, company);
  }

 private:
  DriverKind kind_;
  std::string file_;
  std::unique_ptr<PgScratchDatabase> scratch_;
};

// Runs `action`, which must raise E; returns the exception.
template <class E, class Action>
E Failure(Action action) {
  try {
    action();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "nothing raised";
  return E("none");
}

// For INSTANTIATE_TEST_SUITE_P over DriverKind values.
inline std::string DriverLabel(const ::testing::TestParamInfo<DriverKind>& param) {
  return DriverName(param.param);
}

}  // namespace gateway::testing_data

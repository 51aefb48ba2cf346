// The settings of "GatewayConfig.ini", the configuration file the whole
// gateway shares. The library acts on the connection string (Provider), the
// trace switch (KeepLog) and AutoTrunc; the other values are read and kept so
// that the object mirrors the file.
#pragma once

#include <string>

#include "config/FileText.h"
#include "config/IniFile.h"

namespace gateway {

class TGatewayConfig {
 public:
  // Every field starts false, zero or empty; the defaults below apply only to
  // keys that are missing from a file that is loaded.
  bool AutoTrunc = false;   // [Options] AutoTrunc, default true
  bool KeepLog = false;     // [Options] KeepLog, default true: the trace switch
  std::string HelpFile;     // [Options] HelpFile, default "InterfaceManagerHelp.pdf"
  std::string Provider;     // [Connection] Provider: the whole connection string
  std::string ServiceName;  // [COM Server] ServiceName, default "127.0.0.1"
  bool UseMsg = false;      // [MobileMsgSetting] ...
  std::string SN;
  std::string Baud;  // default "9600"
  std::string ConStr;
  std::string Port;  // default "COM1"
  std::string DB;
  bool DeleteSendBox = false;
  bool DeleteGetBox = false;
  int DeleteSendBoxNumType = 0;
  int DeleteGetBoxNumType = 0;
  std::string DeleteGetBoxNum;   // default "10000"
  std::string DeleteSendBoxNum;  // default "10000"
  int MaxLength = 0;             // default 140
  bool UseMail = false;          // [MailSetting] UseMail
  // The largest request the library takes, in bytes of its text and in
  // elements ([Options] MaxRequestBytes, MaxRequestElements). Unlike the
  // other fields they start at their defaults, so that the bounds hold
  // without a configuration file too; a value that is not a positive number
  // gives the default.
  int MaxRequestBytes = kDefaultMaxRequestBytes;
  int MaxRequestElements = kDefaultMaxRequestElements;
  // The largest response the library writes, in bytes of the rows' text
  // ([Options] MaxResponseBytes; the default unless a positive number).
  // Checked while the rows are written: a larger response is refused with
  // nothing marked, rather than taking memory without bound.
  int MaxResponseBytes = kDefaultMaxResponseBytes;
  // The encoding of the files the library reads that do not say theirs by a
  // byte-order mark or an XML declaration: this file itself, the registry
  // file, the metadata ([Options] FileEncoding; the rule is in FileText.h).
  // Like the bounds it starts at its default, GB2312, so that a file read
  // before any configuration is loaded follows the same rule.
  std::string FileEncoding{kDefaultFileEncoding};
  // The most orders a "GetData" response holds when its request does not say
  // ([Options] MaxOrders, default empty: no limit). Kept as written: the
  // operator reads it, and refuses to run with a value that is no number
  // rather than hand over the whole backlog its administrator meant to cut.
  std::string MaxOrders;

  // Why the file last given to LoadFromFile could not be read ("Cannot read
  // the file \"PATH\": REASON"); empty when it was read or when there was none.
  std::string ReadError;

  // The hand-over ledger ([Ledger] Enabled, RetentionDays): off unless the
  // file says Y; entries are kept for ever unless a number of days is set.
  bool LedgerEnabled = false;
  int LedgerRetentionDays = 0;

  // 10 MiB: a real request is a few kilobytes; a condition of tens of
  // thousands of items still fits many times over.
  static constexpr int kDefaultMaxRequestBytes = 10 * 1024 * 1024;
  // 200,000: about a thousand times a large real request; the parsed request
  // then stays within some tens of megabytes.
  static constexpr int kDefaultMaxRequestElements = 200000;
  // 256 MiB: about 450,000 order lines of twenty columns; a response is held
  // in memory whole, at times twice.
  static constexpr int kDefaultMaxResponseBytes = 256 * 1024 * 1024;

  // Loads the file when one exists at `path`; otherwise every field keeps its
  // value. A file that exists but cannot be read (permissions, bytes not
  // valid in its encoding, an unusable FileEncoding) loads as one without
  // keys, every field taking its default, and ReadError says why; a
  // directory in its place keeps every value, as a missing file does, and
  // is named in ReadError too. Without a byte-order mark the file is read in
  // the FileEncoding it names itself on a line of ASCII characters (which
  // read the same in every encoding it may name), else in GB2312.
  void LoadFromFile(const std::string& path);
  // Reads every key into its field, the default applying to a missing key.
  // Does nothing when `ini` is null.
  void LoadFromIni(const IniFile* ini);
};

// The one configuration object of the library, alive from load to unload.
TGatewayConfig& GatewayConfig();

}  // namespace gateway

#include "config/GatewayConfigU.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "config/Errors.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

int PositiveOr(int value, int fallback) { return value > 0 ? value : fallback; }

// The encoding GatewayConfig.ini without a byte-order mark names for itself:
// its [Options] FileEncoding as the file's lines of ASCII bytes alone give it.
// Such lines read the same in every encoding FileEncoding may name (see
// FileCharset), so they can be read before the encoding is known. A line with
// other bytes is left out, but one that opens a section still ends the
// section before it.
std::string OwnFileEncoding(std::string_view bytes) {
  std::string ascii;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (std::all_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      ascii.append(line).append("\n");
    } else if (TrimLeft(line).starts_with('[')) {
      ascii += "[\x7F]\n";  // a section of a name no key is looked up in
    }
  }
  return IniFile::FromText(ascii).ReadString("Options", "FileEncoding", kDefaultFileEncoding);
}

// Checks that `encoding`, the file's FileEncoding, can be one.
void RequireFileCharset(const std::string& path, const std::string& encoding) {
  try {
    FileCharset(encoding);
  } catch (const Exception& error) {
    throw Exception("Cannot read the file \"" + path + "\": its [Options] FileEncoding=" +
                    encoding + " is refused: " + error.Message());
  }
}

// GatewayConfig.ini read by the rule of FileText.h, the encoding of a file
// without a byte-order mark being the one it names itself.
IniFile ReadConfigurationFile(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (HasByteOrderMark(bytes)) {
    IniFile ini = IniFile::FromText(DecodeFileText(bytes, FileSyntax::kPlain, "", path));
    RequireFileCharset(path, ini.ReadString("Options", "FileEncoding", kDefaultFileEncoding));
    return ini;
  }
  const std::string own = OwnFileEncoding(bytes);
  RequireFileCharset(path, own);
  IniFile ini = IniFile::FromText(DecodeFileText(bytes, FileSyntax::kPlain, own, path));
  // The first reading left out the lines of other characters; should one of
  // them hold the key the file is read by, the file would say two things.
  const std::string named = ini.ReadString("Options", "FileEncoding", kDefaultFileEncoding);
  if (named != own) {
    throw EInOutError("Cannot read the file \"" + path +
                          "\": its [Options] FileEncoding must stand on a line of ASCII "
                          "characters alone, since it says how the other lines are read (read "
                          "as " +
                          own + ", the file names " + named + ")",
                      EILSEQ);
  }
  return ini;
}

// A switch written Y or N, as the gateway's yes/no values are (Yes, True and 1
// read as Y too); anything else is off.
bool YesNo(const std::string& value) {
  const std::string word = UpperCaseAscii(Trim(value));
  return word == "Y" || word == "YES" || word == "TRUE" || word == "1";
}

}  // namespace

void TGatewayConfig::LoadFromFile(const std::string& path) {
  ReadError.clear();
  struct stat info{};
  if (path.empty() || (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)) return;
  IniFile ini = IniFile::FromText("");
  try {
    ini = ReadConfigurationFile(path);
  } catch (const EInOutError& error) {
    ReadError = error.Message();
    // No configuration file, as when there is none: every value stays.
    if (error.ErrorCode() == EISDIR) return;
  } catch (const Exception& error) {
    ReadError = error.Message();
  }
  LoadFromIni(&ini);
}

void TGatewayConfig::LoadFromIni(const IniFile* ini) {
  if (ini == nullptr) return;
  AutoTrunc = ini->ReadBool("Options", "AutoTrunc", true);
  KeepLog = ini->ReadBool("Options", "KeepLog", true);
  HelpFile = ini->ReadString("Options", "HelpFile", "InterfaceManagerHelp.pdf");
  Provider = ini->ReadString("Connection", "Provider", "");
  ServiceName = ini->ReadString("COM Server", "ServiceName", "127.0.0.1");
  UseMsg = ini->ReadBool("MobileMsgSetting", "UseMsg", false);
  SN = ini->ReadString("MobileMsgSetting", "SN", "");
  Baud = ini->ReadString("MobileMsgSetting", "Baud", "9600");
  ConStr = ini->ReadString("MobileMsgSetting", "ConStr", "");
  Port = ini->ReadString("MobileMsgSetting", "Port", "COM1");
  DB = ini->ReadString("MobileMsgSetting", "DB", "");
  DeleteSendBox = ini->ReadBool("MobileMsgSetting", "DeleteSendBox", false);
  DeleteSendBoxNum = ini->ReadString("MobileMsgSetting", "DeleteSendBoxNum", "10000");
  DeleteSendBoxNumType = ini->ReadInteger("MobileMsgSetting", "DeleteSendBoxNumType", 0);
  DeleteGetBox = ini->ReadBool("MobileMsgSetting", "DeleteGetBox", false);
  DeleteGetBoxNum = ini->ReadString("MobileMsgSetting", "DeleteGetBoxNum", "10000");
  DeleteGetBoxNumType = ini->ReadInteger("MobileMsgSetting", "DeleteGetBoxNumType", 0);
  MaxLength = ini->ReadInteger("MobileMsgSetting", "MaxLength", 140);
  UseMail = ini->ReadBool("MailSetting", "UseMail", false);
  MaxRequestBytes = PositiveOr(ini->ReadInteger("Options", "MaxRequestBytes", 0),
                               kDefaultMaxRequestBytes);
  MaxRequestElements = PositiveOr(ini->ReadInteger("Options", "MaxRequestElements", 0),
                                  kDefaultMaxRequestElements);
  MaxResponseBytes = PositiveOr(ini->ReadInteger("Options", "MaxResponseBytes", 0),
                                kDefaultMaxResponseBytes);
  FileEncoding = ini->ReadString("Options", "FileEncoding", kDefaultFileEncoding);
  LedgerEnabled = YesNo(ini->ReadString("Ledger", "Enabled", "N"));
  LedgerRetentionDays = std::max(ini->ReadInteger("Ledger", "RetentionDays", 0), 0);
  MaxOrders = ini->ReadString("Options", "MaxOrders", "");
}

TGatewayConfig& GatewayConfig() {
  static TGatewayConfig config;
  return config;
}

}  // namespace gateway

#include "RootFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "MasterData.h"
#include "Schema.h"
#include "config/GatewayPaths.h"
#include "config/StoredPassword.h"
#include "data/ConnectionItems.h"
#include "text/TextCase.h"

namespace gateway::demo {

namespace {

// Writes the file anew with `mode` (less the umask): into a new file beside
// it, renamed over it, so that a file written before with a wider mode does
// not keep that mode.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string temporary = path + ".new";
  std::filesystem::remove(temporary);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  int error = WriteFully(fd, text) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    std::filesystem::remove(temporary);
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

// The text of an INI file as the module reads it: a file without a byte-order
// mark is read in GB2312 (unless the configuration says otherwise), so a text
// with characters beyond ASCII (a folder name, say) is written as UTF-8 with
// its mark; plain ASCII reads the same in every encoding and stays as it is.
std::string IniText(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return "\xEF\xBB\xBF" + text;
  }
  return text;
}

// Every text written here is the generator's own; escaping keeps the file
// well-formed should one of them ever hold markup characters.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One property of the metadata file.
struct Property {
  std::string id, name, table, type, values, desc, company, default_value;
  int size = 0;
  bool key = false, read_only = false;
};

Property FromColumn(const Table& table, const char* id, const char* name = nullptr) {
  const Column& column = table.Find(id);
  Property p;
  p.id = column.id;
  p.name = name != nullptr ? name : column.name;
  p.table = table.name;
  p.type = TypeLetter(column);
  p.size = TypeSize(column);
  p.values = column.values;
  p.desc = std::string(table.label) + "的" + column.name;
  if (column.note[0] != '\0') p.desc += "：" + std::string(column.note);
  return p;
}

// The result columns of the purchase-order statement, in its select-list
// order: PURTC.*, TD001-TD018, TC018C, TD019-TD047, then the joined names.
std::vector<Property> ResultProperties() {
  std::vector<Property> properties;
  const Table& header = TableNamed("PURTC");
  const Table& lines = TableNamed("PURTD");
  for (const Column& column : header.columns) properties.push_back(FromColumn(header, column.id));
  for (size_t i = 0; i < lines.columns.size(); ++i) {
    if (i == 18) {
      Property label;
      label.id = "TC018C";
      label.name = "课税别说明";
      label.type = "C";
      label.size = 20;
      label.values = "1.应税内含;2.应税外加;3.零税率;4.免税;9.不计税";
      label.desc = "课税别代号及名称，由 TC018 换算";
      label.read_only = true;
      properties.push_back(label);
    }
    properties.push_back(FromColumn(lines, lines.columns[i].id));
  }
  const struct {
    const char *table, *id, *name;
  } joined[] = {{"CMSMF", "MF002", "币别名称"}, {"CMSMV", "MV002", "采购人员姓名"},
                {"CMSMB", "MB002", "厂别名称"}, {"PURMA", "MA002", "供应商简称"},
                {"CMSMC", "MC002", "库别名称"}, {"CMSNA", "NA003", "付款条件名称"}};
  for (const auto& j : joined) {
    Property p = FromColumn(TableNamed(j.table), j.id, j.name);
    p.read_only = true;
    properties.push_back(p);
  }
  for (Property& p : properties) {
    if (p.id == "TC001" || p.id == "TC002") p.key = true;
    if (p.id == "TC035") p.default_value = "N";
    if (p.id == "TC036") {
      for (const Factory& factory : Factories()) {
        if (factory.bonded) p.company = factory.code;
      }
    }
  }
  return properties;
}

}  // namespace

void WriteGatewayConfig(const std::string& root, const std::string& connection) {
  // It holds the database password: for the gateway's user and group only.
  WriteText(
      root + "/GatewayConfig.ini",
      IniText("[Options]\nKeepLog=1\nAutoTrunc=1\n[Connection]\nProvider=" + connection + "\n"),
      0640);
}

std::string StoredPasswordConnection(const std::string& odbc) {
  std::vector<ConnectionItem> items = SplitConnectionItems(odbc);
  for (ConnectionItem& item : items) {
    if (SameTextAscii(item.Name, "PWD") || SameTextAscii(item.Name, "Password")) {
      item = {"Password", EncodeSQLSa(item.Value)};
    }
  }
  return JoinOdbcItems(items);
}

void WriteRegistry(const std::string& root) {
  WriteText(root + "/registry.ini",
            IniText("[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=" + root + "\n"));
}

void WriteMetadata(const std::string& root) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BusinessObject ID=\"PurchaseOrder\" Name=\"采购单\" "
      "Desc=\"ERP 采购单：单头 PURTC、单身 PURTD "
      "及其供应商、币别、税别、人员、厂别、库别与付款条件\">\n"
      // HelpInfo is read as lines: no indentation inside it.
      "  <HelpInfo>GetData：按请求的 PropertyList、Condition、AgentOption、OrderList "
      "查询采购单，每行为一笔采购单身连同其单头。\n"
      "只返回核准供应商（MA069='Y'）的已确认单身（TD018='Y'）。\n"
      "返回的每一笔采购单都会标记为已传递（TC035='Y'）；只取新单时在 Condition 中加上 "
      "TC035='N'。\n"
      "PropertyList 须包含 TC001 与 TC002，否则无法标记已传递。\n"
      "Factory 为公司资料 KVTMB 的公司代号，查询该公司自己的数据库。\n"
      "Help：返回本说明、方法与属性表。</HelpInfo>\n"
      "  <PropertyList>\n";
  for (const Property& p : ResultProperties()) {
    xml += "    <Property ID=\"" + Escape(p.id) + "\" Name=\"" + Escape(p.name) + "\" Field=\"" +
           Escape(p.id) + "\"";
    if (!p.table.empty()) xml += " Table=\"" + Escape(p.table) + "\"";
    xml += " Type=\"" + p.type + "\" Size=\"" + std::to_string(p.size) + "\"";
    if (p.key) xml += " IsKey=\"Y\" Required=\"Y\"";
    if (p.read_only) xml += " ReadOnly=\"Y\"";
    if (!p.values.empty()) xml += " ValueList=\"" + Escape(p.values) + "\"";
    if (!p.default_value.empty()) xml += " Default=\"" + Escape(p.default_value) + "\"";
    if (!p.company.empty()) xml += " Company=\"" + Escape(p.company) + "\"";
    xml += " Desc=\"" + Escape(p.desc) + "\"/>\n";
  }
  xml += "  </PropertyList>\n</BusinessObject>\n";
  WriteText(root + "/Obj/PurchaseOrder.xml", xml);
}

void CopyModule(const std::string& module, const std::string& root) {
  namespace fs = std::filesystem;
  const std::string target = root + "/Bin/PurchaseOrder.so";
  fs::create_directories(root + "/Bin");
  if (fs::exists(target) && fs::equivalent(module, target)) return;  // regenerating in place
  fs::copy_file(module, target, fs::copy_options::overwrite_existing);
}

}  // namespace gateway::demo

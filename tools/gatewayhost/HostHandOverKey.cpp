#include "gatewayhost/HostHandOverKey.h"

#include <stdexcept>

#include "gatewayhost/HostXml.h"

namespace gateway::host {

namespace {

// The root element's start tag: where its "<" is, and where it ends (the
// offset of its ">", or of the "/" of "/>"). The text is well-formed XML (checked before), so the prolog
// holds only blanks, the declaration, processing instructions, comments and
// a document type declaration, whose internal subset may hold quoted text
// and comments.
struct StartTag {
  size_t begin = 0;
  size_t end = 0;
};

StartTag RootStartTag(const std::string& text) {
  size_t i = 0;
  const auto skip_past = [&](const char* end) {
    const size_t found = text.find(end, i);
    if (found == std::string::npos) throw std::runtime_error("the request's prolog does not end");
    i = found + std::string(end).size();
  };
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                               text[i] == '\n')) {
      ++i;
    }
    if (text.compare(i, 2, "<?") == 0) {
      skip_past("?>");
    } else if (text.compare(i, 4, "<!--") == 0) {
      skip_past("-->");
    } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
      // Up to the ">" outside quotes, comments and the internal subset.
      int subset = 0;
      for (i += 9; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
          i = text.find(c, i + 1);
          if (i == std::string::npos) throw std::runtime_error("the request's DOCTYPE does not end");
        } else if (text.compare(i, 4, "<!--") == 0) {
          i = text.find("-->", i + 4);
          if (i == std::string::npos) throw std::runtime_error("the request's DOCTYPE does not end");
          i += 2;
        } else if (c == '[') {
          ++subset;
        } else if (c == ']') {
          --subset;
        } else if (c == '>' && subset == 0) {
          ++i;
          break;
        }
      }
    } else {
      break;
    }
  }
  if (i >= text.size() || text[i] != '<') throw std::runtime_error("the request has no root element");
  const size_t begin = i;
  // The start tag: its name and attributes, whose values are quoted.
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = text.find(c, i + 1);
      if (i == std::string::npos) break;
    } else if (c == '>') {
      return {begin, text[i - 1] == '/' ? i - 1 : i};
    }
  }
  throw std::runtime_error("the request's root element has no end to its start tag");
}

std::string Escaped(const std::string& key) {
  std::string text;
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
      throw std::runtime_error("--hand-over-key holds a control character, which a request "
                               "cannot carry");
    }
    if (c == '&') {
      text += "&amp;";
    } else if (c == '<') {
      text += "&lt;";
    } else if (c == '>') {
      text += "&gt;";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string WithHandOverKey(const std::string& request, const std::string& key) {
  const std::string element = "<HandOverKey>" + Escaped(key) + "</HandOverKey>";
  const XmlText parsed(request, false);
  const XmlElement root = parsed.Root();
  if (!root) throw std::runtime_error("--hand-over-key: the request is not XML");
  if (const XmlElement named = root.Child("HandOverKey")) {
    if (named.Text() == key) return request;
    throw std::runtime_error("--hand-over-key: the request names another HandOverKey ('" +
                             named.Text() + "'); give a key in one place only");
  }
  const StartTag tag = RootStartTag(request);
  const size_t end = tag.end;
  if (request[end] == '/') {
    // <Request/> becomes <Request><HandOverKey>...</HandOverKey></Request>.
    const size_t name_end = request.find_first_of(" \t\r\n/", tag.begin + 1);
    const std::string name = request.substr(tag.begin + 1, name_end - tag.begin - 1);
    return request.substr(0, end) + ">" + element + "</" + name + ">" + request.substr(end + 2);
  }
  return request.substr(0, end + 1) + element + request.substr(end + 1);
}

bool NamesHandOverKey(const std::string& request) {
  try {
    const XmlText parsed(request, false);
    const XmlElement root = parsed.Root();
    return root && root.Child("HandOverKey");
  } catch (const std::exception&) {
    return false;  // not XML: the module refuses it before anything runs
  }
}

}  // namespace gateway::host

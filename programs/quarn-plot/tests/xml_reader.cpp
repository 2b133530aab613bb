/*
 * Reads a whole XML text into an XmlElement tree in one recursive pass, then answers two questions
 * about a page from that tree. XmlReader moves a single byte offset p_ through the borrowed
 * document: document() takes the prolog, the root and what follows it, and element() calls itself
 * for each child. Any failure stores its message, with the offset where it happened, in error_ and
 * unwinds as false up to document(). parse_xml clears the root first, so a failed parse leaves a
 * partial tree behind. page_error and page_frame each parse the text again for themselves.
 */
#include "xml_reader.h"

#include <cstdlib>
#include <cstring>

namespace plottest {

// Linear search in insertion order. The pointer points into attrs and stays valid only while that
// vector is not changed.
const std::string* XmlElement::attr(const std::string& key) const {
  for (const auto& [k, v] : attrs) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Depth-first pre-order: each child goes in before its own subtree, so start tags come out in
// document order. The pointers point into the children vectors.
void XmlElement::descendants(std::vector<const XmlElement*>& out) const {
  for (const XmlElement& c : children) {
    out.push_back(&c);
    c.descendants(out);
  }
}

namespace {

// Keeps a reference to the document, so the string must outlive the reader; parse_xml uses it only
// within one expression.
class XmlReader {
 public:
  explicit XmlReader(const std::string& doc) : s_(doc) {}

  // Returns "" or the stored message. The XML declaration is recognised only at byte 0; a later
  // "<?xml" is read by misc() as a processing instruction.
  std::string document(XmlElement& root) {
    if (starts("<?xml")) {
      const std::size_t e = s_.find("?>", p_);
      if (e == std::string::npos) return fail("unterminated XML declaration");
      p_ = e + 2;
    }
    if (!misc()) return error_;
    if (!starts("<")) return fail("no root element");
    if (!element(root)) return error_;
    if (!misc()) return error_;
    if (p_ != s_.size()) return fail("text after the root element");
    return "";
  }

 private:
  bool starts(const char* t) const { return s_.compare(p_, std::strlen(t), t) == 0; }
  // Returns the stored message so document() can write return fail(...); failed() is the bool form
  // used by the recursive helpers.
  std::string fail(const std::string& what) { return error_ = what + " at byte " + std::to_string(p_); }
  bool failed(const std::string& what) {
    fail(what);
    return false;
  }
  // Only ASCII letters, '_' and ':' can start a name, so a non-ASCII name fails with "a name
  // expected".
  static bool name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  }
  static bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_space() {
    while (p_ < s_.size() && space(s_[p_])) ++p_;
  }

  // White space, comments and processing instructions outside the root.
  bool misc() {
    for (;;) {
      skip_space();
      if (starts("<!--")) {
        if (!comment()) return false;
      } else if (starts("<?")) {
        const std::size_t e = s_.find("?>", p_);
        if (e == std::string::npos) return failed("unterminated processing instruction");
        p_ = e + 2;
      } else if (starts("<!")) {
        // A DOCTYPE or any other "<!" declaration ends the parse.
        return failed("declarations are not expected in this page");
      } else {
        return true;
      }
    }
  }

  bool comment() {
    // Both searches start after "<!--". The "--" of the closing "-->" is found at e, not before
    // it, so only an inner "--" fails: "<!-- a--b -->" is refused.
    const std::size_t e = s_.find("-->", p_ + 4);
    if (e == std::string::npos) return failed("unterminated comment");
    if (s_.find("--", p_ + 4) < e) return failed("\"--\" inside a comment");
    p_ = e + 3;
    return true;
  }

  bool name(std::string& out) {
    // Takes the longest run of name characters. On failure p_ has not moved.
    if (p_ >= s_.size() || !name_start(s_[p_])) return failed("a name expected");
    const std::size_t b = p_;
    while (p_ < s_.size() && name_char(s_[p_])) ++p_;
    out = s_.substr(b, p_ - b);
    return true;
  }

  // An entity or character reference at p_ ('&'), decoded onto out.
  bool reference(std::string& out) {
    const std::size_t e = s_.find(';', p_);
    // The ';' must come at most 10 bytes after the '&': "&#x10FFFF;" has it at 9 and passes. A
    // longer reference, or one with no ';', counts as a bare '&'.
    if (e == std::string::npos || e - p_ > 10) return failed("a bare '&'");
    const std::string ref = s_.substr(p_ + 1, e - p_ - 1);
    static const std::pair<const char*, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool ok = false;
    for (const auto& [n, c] : named) {
      if (ref == n) {
        out += c;
        ok = true;
      }
    }
    // Decimal, or hex after a lowercase 'x' only. "&#65;" gives 'A' and "&#233;" gives a single
    // '?'. Empty digits ("&#x;"), 0 and values past 0x10FFFF are refused.
    if (!ok && ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string digits = ref.substr(hex ? 2 : 1);
      char* end = nullptr;
      const long v = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
      ok = !digits.empty() && *end == '\0' && v > 0 && v < 0x110000;
      if (ok) out += v < 128 ? static_cast<char>(v) : '?';
    }
    if (!ok) return failed("unknown reference &" + ref + ";");
    p_ = e + 1;
    return true;
  }

  // Entered with p_ on '<'. Attributes are read until "/>" (an empty element, no content loop) or
  // ">".
  bool element(XmlElement& el) {
    ++p_;  // '<'
    if (!name(el.name)) return false;
    for (;;) {
      const std::size_t before = p_;
      skip_space();
      if (starts("/>")) {
        p_ += 2;
        return true;
      }
      if (starts(">")) {
        ++p_;
        break;
      }
      // skip_space moved nothing, so this token touches the previous one, as in <a b="1"c="2">.
      if (p_ == before) return failed("white space expected between attributes");
      std::string key;
      if (!name(key)) return false;
      skip_space();
      if (!starts("=")) return failed("'=' expected after attribute " + key);
      ++p_;
      skip_space();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) {
        return failed("attribute " + key + " is not quoted");
      }
      // The value ends at the same quote it opened with; the other kind of quote inside it is
      // literal.
      const char q = s_[p_++];
      std::string value;
      while (p_ < s_.size() && s_[p_] != q) {
        if (s_[p_] == '<') return failed("'<' in attribute " + key);
        if (s_[p_] == '&') {
          if (!reference(value)) return false;
        } else {
          value += s_[p_++];
        }
      }
      if (p_ >= s_.size()) return failed("unterminated attribute " + key);
      ++p_;
      // Checked after the value is read, so the offset reported lies past the repeated value.
      if (el.attr(key) != nullptr) return failed("attribute " + key + " twice");
      el.attrs.emplace_back(key, value);
    }
    // Content up to the matching end tag.
    for (;;) {
      // text gathers all of the element's direct character data, white space included, across its
      // children: <a>x<b/>y</a> gives "xy".
      if (p_ >= s_.size()) return failed("element " + el.name + " is not closed");
      if (starts("</")) {
        p_ += 2;
        std::string end;
        if (!name(end)) return false;
        if (end != el.name) return failed("</" + end + "> closes <" + el.name + ">");
        skip_space();
        if (!starts(">")) return failed("'>' expected");
        ++p_;
        return true;
      }
      if (starts("<!--")) {
        if (!comment()) return false;
      } else if (starts("<![CDATA[")) {
        const std::size_t e = s_.find("]]>", p_);
        if (e == std::string::npos) return failed("unterminated CDATA section");
        // CDATA is copied raw, with no reference decoding; 9 is the length of "<![CDATA[".
        el.text += s_.substr(p_ + 9, e - p_ - 9);
        p_ = e + 3;
      } else if (starts("<?")) {
        const std::size_t e = s_.find("?>", p_);
        if (e == std::string::npos) return failed("unterminated processing instruction");
        p_ = e + 2;
      } else if (starts("<")) {
        // The new child is filled in place. The recursion only adds to that child's own children,
        // so back() stays valid.
        el.children.emplace_back();
        if (!element(el.children.back())) return false;
      } else if (s_[p_] == '&') {
        if (!reference(el.text)) return false;
      } else {
        if (starts("]]>")) return failed("\"]]>\" in text");
        el.text += s_[p_++];
      }
    }
  }

  const std::string& s_;
  std::size_t p_ = 0;
  std::string error_;
};

}  // namespace

std::string parse_xml(const std::string& doc, XmlElement& root) {
  root = XmlElement();
  return XmlReader(doc).document(root);
}

std::string page_error(const std::string& svg) {
  XmlElement root;
  const std::string why = parse_xml(svg, root);
  if (!why.empty()) return why;
  return root.name == "svg" ? "" : "the root element is " + root.name + ", not svg";
}

// Returns all -1 when the parse fails. The height is set even when no frame is found.
PageFrame page_frame(const std::string& svg) {
  PageFrame f;
  XmlElement root;
  if (!parse_xml(svg, root).empty()) return f;
  if (const std::string* h = root.attr("height")) f.height = std::stoi(*h);
  std::vector<const XmlElement*> all;
  root.descendants(all);
  bool in_spectrum = false;
  for (const XmlElement* e : all) {
    const std::string* id = e->attr("id");
    // The last g with an id met in document order decides the flag: true only for "psd" or "srs".
    if (e->name == "g" && id != nullptr) in_spectrum = *id == "psd" || *id == "srs";
    const std::string* cls = e->attr("class");
    if (!in_spectrum || e->name != "rect" || cls == nullptr || *cls != "frame") continue;
    // The frame's lines lie on pixel centres: x = left + 0.5.
    f.left = static_cast<int>(std::stod(*e->attr("x")));
    f.top = static_cast<int>(std::stod(*e->attr("y")));
    f.right = f.left + static_cast<int>(std::stod(*e->attr("width")));
    f.bottom = f.top + static_cast<int>(std::stod(*e->attr("height")));
    break;
  }
  return f;
}

}  // namespace plottest

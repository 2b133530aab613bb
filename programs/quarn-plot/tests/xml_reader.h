// A small XML reader for checking the page quarn-plot writes: elements,
// attributes and their text, as a tree. Checked against Python's xml.etree on
// a real page (svg_page_test).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plottest {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;  // the element's own character data, entities decoded
  std::vector<XmlElement> children;
  // The attribute's value, or nullptr.
  const std::string* attr(const std::string& key) const;
  // Every element below this one (not itself) in document order.
  void descendants(std::vector<const XmlElement*>& out) const;
};

// Reads a whole document: an optional XML declaration, comments, one root
// element with quoted, unique attributes, character data with the five named
// entities and character references, tags that close in order, nothing but
// white space and comments after the root. Returns "" or what is wrong, with
// its byte offset.
std::string parse_xml(const std::string& doc, XmlElement& root);

// "" when the text is a well-formed page (its root an svg element), else
// what is wrong: for every test that writes a page.
std::string page_error(const std::string& svg);

// The report page's spectrum panel frame, in whole pixels, and the page's
// height, read from its SVG text; all -1 when the page has none.
struct PageFrame {
  int left = -1, top = -1, right = -1, bottom = -1;
  int height = -1;
};
PageFrame page_frame(const std::string& svg);

}  // namespace plottest

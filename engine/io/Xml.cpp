/*
 * Parses XML text with pugixml, applies some stricter checks and offers the result as light
 * element handles. Loading keeps a copy of the text and the start of each line beside the parsed
 * tree, so that a byte offset can be turned into "line:column" for errors and for elements. A
 * handle is a raw node pointer plus a pointer to that shared source, so it must not be used after
 * its document is reloaded or destroyed. A failed load leaves an empty tree, and Root() then gives
 * an empty handle.
 */
#include "engine/io/Xml.h"

#include "engine/core/Log.h"
#include "engine/io/Paths.h"

#include <pugixml.hpp>

#include <algorithm>

namespace bt {

// Lives on the heap behind XmlDocument::impl_, so moving the document leaves its address, and the
// src_ pointers in element handles, unchanged.
struct XmlSource {
  pugi::xml_document doc;
  std::string name;
  std::string text;                // as loaded, for line numbers
  std::vector<size_t> lineStarts;  // byte offset of each line
};

namespace {
pugi::xml_node Node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

// Needs lineStarts to begin with 0, as LoadString sets it, so that upper_bound gives at least 1.
// For "<a>\n<b/>" the starts are 0 and 4; offset 5 is past both, so the line is 2, and the one
// character after offset 4 makes the column 2. Offsets past the end are clamped to it.
std::string WhereIn(const XmlSource& d, size_t offset) {
  offset = std::min(offset, d.text.size());
  auto it = std::upper_bound(d.lineStarts.begin(), d.lineStarts.end(), offset);
  size_t line = (size_t)(it - d.lineStarts.begin());
  size_t start = d.lineStarts[line - 1];
  // Columns count characters, not UTF-8 bytes.
  size_t column = 1;
  for (size_t i = start; i < offset; ++i)
    if (((unsigned char)d.text[i] & 0xC0) != 0x80) ++column;
  return Cat(line, ":", column);
}
// Gives 0 when pugixml has no offset for the node, which it reports as a negative number.
size_t StartOf(pugi::xml_node n) {
  ptrdiff_t off = n.offset_debug();  // points at the name, one past the '<'
  return off > 0 ? (size_t)off - 1 : 0;
}

// pugixml accepts a few things XML does not: several root elements, text
// beside the root, an attribute given twice.
bool CheckWellFormed(const pugi::xml_document& doc, std::string& why, size_t& at) {
  int roots = 0;
  for (pugi::xml_node c : doc.children()) {
    // The count goes up for elements alone, because the type is tested first; comments and
    // processing instructions beside the root are accepted.
    if (c.type() == pugi::node_element && ++roots > 1) {
      why = "more than one root element";
      at = StartOf(c);
      return false;
    }
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      why = "text outside the root element";
      // Undoes the step back in StartOf: a text node's offset is at its first character, with no
      // '<' before it.
      at = StartOf(c) + 1;
      return false;
    }
  }
  if (roots == 0) {
    why = "no root element";
    at = 0;
    return false;
  }
  // Visits the tree depth first and compares each attribute with those after it. Returning false
  // from for_each stops the walk at the first duplicate, and ok carries the verdict out.
  struct Walker : pugi::xml_tree_walker {
    std::string* why;
    size_t* at;
    bool ok = true;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() != pugi::node_element) return true;
      for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
          if (std::string_view(a.name()) == b.name()) {
            *why = Cat("attribute \"", a.name(), "\" given twice in <", n.name(), ">");
            *at = StartOf(n);
            ok = false;
            return false;
          }
      return true;
    }
  } walker;
  walker.why = &why;
  walker.at = &at;
  const_cast<pugi::xml_document&>(doc).traverse(walker);
  return walker.ok;
}
}  // namespace

XmlDocument::XmlDocument() : impl_(std::make_unique<XmlSource>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

bool XmlDocument::LoadFile(const std::string& path, std::string* error) {
  if (!impl_) impl_ = std::make_unique<XmlSource>();
  std::string text;
  // 32 shifted left by 20 bits is 33554432 bytes, or 32 MiB.
  constexpr size_t kMaxBytes = size_t(32) << 20;  // a language file is tens of kilobytes
  if (!Paths::ReadFile(path, text, kMaxBytes)) {
    // Drops a tree loaded earlier, so a failed reload does not leave the old content readable
    // under the new name.
    impl_->doc.reset();
    impl_->name = path;
    if (error) *error = Cat(path, ": cannot read the file");
    return false;
  }
  return LoadString(text, path, error);
}

bool XmlDocument::LoadString(std::string_view text, std::string_view name, std::string* error) {
  if (!impl_) impl_ = std::make_unique<XmlSource>();
  XmlSource& d = *impl_;
  d.name = std::string(name);
  // The text and line table are filled before parsing, since a parse error already needs them to
  // name its position.
  d.text = std::string(text);
  d.lineStarts.assign(1, 0);
  for (size_t i = 0; i < d.text.size(); ++i)
    if (d.text[i] == '\n') d.lineStarts.push_back(i + 1);
  // Comments and processing instructions are kept so a reader can tell they
  // are there; the text is UTF-8 (a BOM is accepted).
  unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
  pugi::xml_parse_result r = d.doc.load_buffer(d.text.data(), d.text.size(), options, pugi::encoding_utf8);
  if (!r) {
    if (error) *error = Cat(d.name, ":", Where((size_t)std::max<ptrdiff_t>(r.offset, 0)), ": ", r.description());
    // pugixml keeps what it parsed before the error; the reset stops Root() from handing out half
    // a document.
    d.doc.reset();
    return false;
  }
  std::string why;
  size_t at = 0;
  if (!CheckWellFormed(d.doc, why, at)) {
    if (error) *error = Cat(d.name, ":", Where(at), ": ", why);
    d.doc.reset();
    return false;
  }
  return true;
}

XmlElement XmlDocument::Root() const {
  if (!impl_) return {};
  return XmlElement(impl_->doc.document_element().internal_object(), impl_.get());
}

const std::string& XmlDocument::Name() const {
  static const std::string none;
  return impl_ ? impl_->name : none;
}

std::string XmlDocument::Where(size_t offset) const { return impl_ ? WhereIn(*impl_, offset) : "?"; }

std::string XmlElement::Name() const { return node_ ? Node(node_).name() : ""; }

bool XmlElement::HasAttribute(std::string_view name) const {
  return node_ && Node(node_).attribute(std::string(name).c_str());
}

std::string XmlElement::Attribute(std::string_view name, std::string_view fallback) const {
  if (!node_) return std::string(fallback);
  pugi::xml_attribute a = Node(node_).attribute(std::string(name).c_str());
  // An attribute that is present but empty gives an empty string, not the fallback.
  return a ? std::string(a.value()) : std::string(fallback);
}

std::vector<std::string> XmlElement::AttributeNames() const {
  std::vector<std::string> out;
  if (node_)
    for (pugi::xml_attribute a : Node(node_).attributes()) out.emplace_back(a.name());
  return out;
}

std::string XmlElement::Text() const {
  std::string out;
  if (!node_) return out;
  // Joins direct children alone: for "a<b>x</b>c" the result is "ac".
  for (pugi::xml_node c : Node(node_).children())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

std::vector<XmlElement> XmlElement::Children(std::string_view name) const {
  std::vector<XmlElement> out;
  if (!node_) return out;
  for (pugi::xml_node c : Node(node_).children())
    if (c.type() == pugi::node_element && (name.empty() || name == c.name()))
      out.push_back(XmlElement(c.internal_object(), src_));
  return out;
}

XmlElement XmlElement::Child(std::string_view name) const {
  if (!node_) return {};
  pugi::xml_node c = Node(node_).child(std::string(name).c_str());
  return c ? XmlElement(c.internal_object(), src_) : XmlElement();
}

std::vector<XmlNodeKind> XmlElement::ChildKinds() const {
  std::vector<XmlNodeKind> out;
  if (!node_) return out;
  for (pugi::xml_node c : Node(node_).children()) {
    switch (c.type()) {
      case pugi::node_element: out.push_back(XmlNodeKind::Element); break;
      case pugi::node_pcdata:
      case pugi::node_cdata: out.push_back(XmlNodeKind::Text); break;
      case pugi::node_comment: out.push_back(XmlNodeKind::Comment); break;
      default: out.push_back(XmlNodeKind::Other); break;
    }
  }
  return out;
}

std::string XmlElement::Where() const {
  if (!node_ || !src_) return "?";
  return WhereIn(*src_, StartOf(Node(node_)));
}

}  // namespace bt

#pragma once
// A small read-only view of XML documents (the language files), over
// pugixml. Elements are cheap handles that stay valid while their document
// lives.
//
//   XmlDocument doc;
//   std::string error;
//   if (!doc.LoadFile(path, &error)) ...   // "Languages/english:3:14: ..."
//   for (XmlElement e : doc.Root().Children()) Use(e.Attribute("key"), e.Text());
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace bt {

class XmlDocument;
struct XmlSource;  // the parsed document and its text, owned by XmlDocument

enum class XmlNodeKind { Element, Text, Comment, Other };

class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return node_ != nullptr; }

  std::string Name() const;
  bool HasAttribute(std::string_view name) const;
  std::string Attribute(std::string_view name, std::string_view fallback = {}) const;
  // Attribute names in document order.
  std::vector<std::string> AttributeNames() const;
  // The element's own text: its text and CDATA children joined, entities
  // decoded (child elements' text is not included).
  std::string Text() const;
  // Child elements in document order; with a name, only those.
  std::vector<XmlElement> Children(std::string_view name = {}) const;
  XmlElement Child(std::string_view name) const;
  // Kinds of all child nodes (text, comments, ...) in document order, for
  // files whose format allows only elements in some places.
  std::vector<XmlNodeKind> ChildKinds() const;
  // "line:column" of the element's start tag in its source.
  std::string Where() const;

 private:
  friend class XmlDocument;
  XmlElement(pugi::xml_node_struct* node, const XmlSource* src) : node_(node), src_(src) {}
  pugi::xml_node_struct* node_ = nullptr;
  const XmlSource* src_ = nullptr;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // On malformed XML returns false with `error` = "<name>:<line>:<column>: <what>".
  bool LoadFile(const std::string& path, std::string* error = nullptr);
  bool LoadString(std::string_view text, std::string_view name = "<text>", std::string* error = nullptr);

  // The document element (empty handle if nothing is loaded). Handles stay
  // valid when the document is moved, until it is reloaded or destroyed.
  XmlElement Root() const;
  const std::string& Name() const;
  // "line:column" for a byte offset into the loaded text.
  std::string Where(size_t offset) const;

 private:
  std::unique_ptr<XmlSource> impl_;
};

}  // namespace bt

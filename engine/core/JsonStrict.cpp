/*
 * Parses JSON text into a tree, refusing an object that names a member twice, and turns JSON
 * values into short quotes for messages. Parser events go through a handler that passes them to
 * the library's tree builder and keeps a stack of the open objects and arrays beside it. That
 * stack finds repeated names and supplies the path for the message. The quoting half also serves
 * the handler, which prints member names with it.
 */
#include "engine/core/JsonStrict.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

namespace bt {
namespace {

using PlainJson = nlohmann::json;

std::string LineColumnOf(std::string_view text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') ++line, col = 1;
    else ++col;
  }
  return Cat("line ", line, ", column ", col);
}

// The library's own tree builder, with each object's member names checked
// and the path kept for the message.
class StrictSax {
 public:
  explicit StrictSax(PlainJson& out) : dom_(out, false) {}

  bool null() { return Value(dom_.null()); }
  bool boolean(bool v) { return Value(dom_.boolean(v)); }
  bool number_integer(PlainJson::number_integer_t v) { return Value(dom_.number_integer(v)); }
  bool number_unsigned(PlainJson::number_unsigned_t v) { return Value(dom_.number_unsigned(v)); }
  bool number_float(PlainJson::number_float_t v, const PlainJson::string_t& s) { return Value(dom_.number_float(v, s)); }
  bool string(PlainJson::string_t& v) { return Value(dom_.string(v)); }
  bool binary(PlainJson::binary_t& v) { return Value(dom_.binary(v)); }
  bool start_object(std::size_t n) {
    open_.push_back(Level{true});
    return dom_.start_object(n);
  }
  bool key(PlainJson::string_t& k) {
    Level& l = open_.back();
    // The set belongs to this one open object, so the same name in a nested or sibling object is
    // fine. Returning false stops the parse.
    if (!l.names.insert(k).second) {
      error = Cat("at ", Path(), ": ", QuoteJson(PlainJson(k)), " is given twice");
      return false;
    }
    l.key = k;
    return dom_.key(k);
  }
  bool end_object() {
    // Popped before Value runs, so the finished object is counted in the array around it, not in
    // itself.
    open_.pop_back();
    return Value(dom_.end_object());
  }
  bool start_array(std::size_t n) {
    open_.push_back(Level{false});
    return dom_.start_array(n);
  }
  bool end_array() {
    open_.pop_back();
    return Value(dom_.end_array());
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 9: ..." without the tag.
    std::string what = e.what();
    size_t close = what.find("] ");
    if (close != std::string::npos) what = what.substr(close + 2);
    // A number beyond the double range comes without a place; the position
    // is the end of its token.
    if (what.find(" line ") == std::string::npos)
      what = Cat("at ", LineColumnOf(text, position >= token.size() ? position - token.size() : 0), ": ", what);
    // The library quotes the whole token ("last read: '...'"), which may be
    // megabytes long.
    constexpr size_t kMaxMessage = 160;
    if (what.size() > kMaxMessage) {
      // Steps back over UTF-8 continuation bytes, so the cut falls before a whole character.
      size_t cut = kMaxMessage;
      while (cut > 0 && ((unsigned char)what[cut] & 0xC0) == 0x80) --cut;
      what = what.substr(0, cut) + "...";
    }
    error = what;
    return false;
  }

  std::string_view text;
  std::string error;

 private:
  // An object uses the key and names, an array the index.
  struct Level {
    bool object;
    std::string key;
    size_t index = 0;
    std::unordered_set<std::string> names;
  };

  // Called after a complete value. Inside an array it moves the index on, so while the second
  // element is being read the index is 1.
  bool Value(bool ok) {
    if (!open_.empty() && !open_.back().object) ++open_.back().index;
    return ok;
  }
  // A member name as it may be printed: quoted and escaped unless it is a
  // plain word.
  static std::string Name(const std::string& k) {
    bool plain = !k.empty() && k.size() <= 40;
    for (char c : k) plain = plain && (std::isalnum((unsigned char)c) || c == '_');
    return plain ? k : QuoteJson(PlainJson(k));
  }
  // The object holding the member being read: "saveA", "list[2].x".
  std::string Path() const {
    // The innermost level is left out, since its key is the member and not the place. With "b"
    // repeated in {"list":[0,0,{"x":{"b":1,"b":2}}]} the result is "list[2].x".
    std::string p;
    for (size_t i = 0; i + 1 < open_.size(); ++i) {
      if (open_[i].object) p += (p.empty() ? "" : ".") + Name(open_[i].key);
      else p += Cat("[", open_[i].index, "]");
    }
    return p.empty() ? "the top level" : p;
  }

  nlohmann::detail::json_sax_dom_parser<PlainJson> dom_;
  std::vector<Level> open_;
};

// Output may run past the limit, and an early return leaves brackets open; Quote then trims the
// text. Depths 0 to 2 are written out, so [[[[1]]]] becomes [[[[...]]]].
template <class J>
void QuoteInto(const J& j, std::string& out, size_t limit, int depth) {
  constexpr int kShownLevels = 3;
  if (out.size() > limit) return;
  if (j.is_array() || j.is_object()) {
    const bool object = j.is_object();
    if (j.empty()) {
      out += object ? "{}" : "[]";
      return;
    }
    if (depth >= kShownLevels) {
      out += object ? "{...}" : "[...]";
      return;
    }
    out.push_back(object ? '{' : '[');
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (out.size() > limit) return;
      if (!first) out.push_back(',');
      first = false;
      if (object) {
        QuoteInto(J(it.key().substr(0, limit)), out, limit, depth + 1);
        out.push_back(':');
      }
      QuoteInto(*it, out, limit, depth + 1);
    }
    out.push_back(object ? '}' : ']');
  } else if (j.is_string()) {
    // Only the part that can be shown is escaped.
    const auto& s = j.template get_ref<const typename J::string_t&>();
    // The byte cut may split a UTF-8 character; the replace handler substitutes it where the
    // default one would throw.
    out += J(s.substr(0, limit + 1)).dump(-1, ' ', false, J::error_handler_t::replace);
  } else {
    out += j.dump();
  }
}

template <class J>
std::string Quote(const J& j, size_t maxChars) {
  std::string s;
  QuoteInto(j, s, maxChars, 0);
  if (s.size() > maxChars) {
    // Leaves room for the dots: with maxChars 10, at most 7 bytes are kept. A limit of 3 or less
    // gives just "...".
    size_t cut = maxChars > 3 ? maxChars - 3 : 0;
    while (cut > 0 && ((unsigned char)s[cut] & 0xC0) == 0x80) --cut;  // not inside a character
    s = s.substr(0, cut) + "...";
  }
  return s;
}

}  // namespace

bool ParseJsonStrict(std::string_view text, PlainJson& out, std::string* error) {
  out = nullptr;
  // The result is a position plus one, with 0 for no excess, hence the at - 1. Checking first
  // means no tree is built for such text.
  if (size_t at = JsonDepthExceededAt(text)) {
    if (error) *error = Cat("at ", LineColumnOf(text, at - 1), ": nested deeper than 512 levels");
    return false;
  }
  // Built apart from out, so a failed parse leaves the caller with null and not half a tree.
  PlainJson result;
  StrictSax sax(result);
  // Must be set before parsing, because parse_error works out line and column from it.
  sax.text = text;
  if (!PlainJson::sax_parse(text, &sax)) {
    if (error) *error = sax.error.empty() ? std::string("not valid JSON") : sax.error;
    return false;
  }
  out = std::move(result);
  return true;
}

// Members appear in the order the type iterates: sorted by name here, as inserted for
// ordered_json.
std::string QuoteJson(const nlohmann::json& value, size_t maxChars) { return Quote(value, maxChars); }
std::string QuoteJson(const nlohmann::ordered_json& value, size_t maxChars) { return Quote(value, maxChars); }

}  // namespace bt

/*
 * Turns registrar script text into ScriptKey trees. A single Parser cursor (at_) is moved by next,
 * which cuts punctuation, quoted texts and bare words and passes each through replace. parseScript
 * reads HKCR blocks, parseBody recurses into nested keys, and parseData reads typed values. Any
 * error in next or replace sets failed_ and moves the cursor to the end, so every loop above it
 * sees the end of input. parseRegistrarScript then checks failed() as well as the result.
 */
#include "platform/automation/registrar.h"

#include <cctype>
#include <memory>
#include <vector>

namespace automation {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The registry file holds one key per line and splits names at backslashes: a name
// with a line break would make the file unreadable, and one without anything but
// backslashes names the key above it (or the root), which unregistering would then
// remove or miss.
bool isKeyName(std::string_view name) {
  // An empty name, such as a quoted '', has no character other than a backslash, so it is refused
  // too.
  return name.find('\n') == std::string_view::npos && name.find_first_not_of('\\') != std::string_view::npos;
}

// Keeps a view of the text and a reference to the table, so both must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, const Replacements& replacements) : text_(text), replacements_(replacements) {}

  // A clean end of input between root blocks gives true. fail() also empties the input, which is
  // why the caller checks failed() as well.
  bool parseScript(std::vector<ScriptKey>& roots) {
    for (;;) {
      std::string word;
      bool quoted;
      if (!next(word, quoted)) return true;
      // The root word must be bare and is matched without regard to case, so a quoted 'HKCR' is
      // refused.
      if (quoted || !(equalsIgnoringCase(word, "HKCR") || equalsIgnoringCase(word, "HKEY_CLASSES_ROOT"))) return false;
      ScriptKey root;
      root.flag = ScriptKeyFlag::kNoRemove;
      if (!expect("{") || !parseBody(root)) return false;
      roots.push_back(std::move(root));
    }
  }

 private:
  // Body of a key after its '{', up to and including the '}'.
  bool parseBody(ScriptKey& key) {
    for (;;) {
      std::string word;
      bool quoted;
      if (!next(word, quoted)) return false;
      if (!quoted && word == "}") return true;
      if (!quoted && equalsIgnoringCase(word, "val")) {
        ScriptValue v;
        if (!next(v.name, quoted) || !expect("=") || !parseData(v.data)) return false;
        key.values.push_back(std::move(v));
        continue;
      }
      ScriptKey sub;
      // A flag word is consumed and the key name follows it. A key that is itself named NoRemove
      // must therefore be quoted, as in 'NoRemove'.
      if (!quoted && equalsIgnoringCase(word, "NoRemove")) sub.flag = ScriptKeyFlag::kNoRemove;
      if (!quoted && equalsIgnoringCase(word, "ForceRemove")) sub.flag = ScriptKeyFlag::kForceRemove;
      if (!quoted && equalsIgnoringCase(word, "Delete")) sub.flag = ScriptKeyFlag::kDelete;
      if (sub.flag != ScriptKeyFlag::kNone && !next(word, quoted)) return false;
      // A bare '{', '}' or '=' cannot be a name, but a quoted one can.
      if (!quoted && (word == "{" || word == "}" || word == "=")) return false;
      if (!isKeyName(word)) return false;
      sub.name = word;
      // If the lookahead is not '=', at_ is reset. If next failed during the lookahead, failed_
      // stays set even though at_ is restored, and parseRegistrarScript still refuses the script.
      const std::size_t mark = at_;
      std::string peeked;
      if (next(peeked, quoted) && !quoted && peeked == "=") {
        if (!parseData(sub.defaultValue)) return false;
        sub.hasDefault = true;
      } else {
        at_ = mark;
      }
      // The block is optional: a name with neither a default value nor a block still becomes a
      // key.
      const std::size_t mark2 = at_;
      if (next(peeked, quoted) && !quoted && peeked == "{") {
        if (!parseBody(sub)) return false;
      } else {
        at_ = mark2;
      }
      key.subkeys.push_back(std::move(sub));
    }
  }

  // "s 'text'" or "d 'number'" (or d followed by a bare number).
  bool parseData(std::string& data) {
    // The type word must be bare, "s" or "d". Text after s must be quoted, while d also takes a
    // bare word: d 5 parses, s text does not. The data is kept as text either way.
    std::string type;
    bool quoted;
    if (!next(type, quoted) || quoted) return false;
    if (!equalsIgnoringCase(type, "s") && !equalsIgnoringCase(type, "d")) return false;
    return next(data, quoted) && (quoted || equalsIgnoringCase(type, "d"));
  }

  bool expect(std::string_view token) {
    std::string word;
    bool quoted;
    return next(word, quoted) && !quoted && word == token;
  }

  // The next token: a punctuation mark, a quoted text or a bare word, replacements done.
  bool next(std::string& token, bool& quoted) {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    // Running out of text returns false without setting failed_, and that is how callers tell a
    // clean end from an error.
    if (at_ >= text_.size()) return false;
    token.clear();
    quoted = false;
    const char c = text_[at_];
    if (c == '{' || c == '}' || c == '=') {
      // A GUID in braces is a bare word, not a block.
      if (c == '{' && at_ + 1 < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_ + 1]))) {
        // A '{' directly followed by a hex digit reads through the next '}' as one word, braces
        // included. A block whose first key starts with a hex digit therefore needs a space after
        // its '{'.
        const auto close = text_.find('}', at_);
        if (close == std::string_view::npos) return fail();
        // at_ moves past the '}' only when the replacement succeeds.
        return replace(text_.substr(at_, close - at_ + 1), token) && (at_ = close + 1, true);
      }
      token = std::string(1, c);
      ++at_;
      return true;
    }
    // Inside quotes, '' gives one quote. Replacement runs after unquoting, so quotes in a
    // replacement text are kept as they are. A quote that is never closed fails.
    if (c == '\'') {
      quoted = true;
      std::string raw;
      for (++at_; at_ < text_.size(); ++at_) {
        if (text_[at_] == '\'') {
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
            raw += '\'';
            ++at_;
            continue;
          }
          ++at_;
          return replace(raw, token);
        }
        raw += text_[at_];
      }
      return fail();
    }
    // A bare word stops at whitespace, a brace, '=' or a quote, so a=b gives three tokens.
    const std::size_t start = at_;
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != '{' &&
           text_[at_] != '}' && text_[at_] != '=' && text_[at_] != '\'')
      ++at_;
    return replace(text_.substr(start, at_ - start), token);
  }

  // Names are looked up exactly as written, with case mattering. The scan resumes after the
  // closing '%' in the raw text, so inserted text is never scanned again. Example: %MODULE%\x with
  // MODULE = C:\p gives C:\p\x, and "%%" gives "%". An unclosed '%' or an unknown name fails.
  bool replace(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        out += raw[i];
        continue;
      }
      const auto close = raw.find('%', i + 1);
      if (close == std::string_view::npos) return fail();
      const auto name = raw.substr(i + 1, close - i - 1);
      if (name.empty()) {
        out += '%';
      } else {
        const auto it = replacements_.find(std::string(name));
        if (it == replacements_.end()) return fail();
        out += it->second;
      }
      i = close;
    }
    return true;
  }

  // Moving to the end makes every later next return false, which unwinds all the parse loops.
  bool fail() {
    failed_ = true;
    at_ = text_.size();
    return false;
  }

 public:
  bool failed() const { return failed_; }

 private:
  std::string_view text_;
  const Replacements& replacements_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

HRESULT parseRegistrarScript(std::string_view script, const Replacements& replacements,
                             std::vector<ScriptKey>& keys) {
  // Cleared first, so that on failure keys is left empty.
  keys.clear();
  std::vector<ScriptKey> roots;
  Parser parser(script, replacements);
  if (!parser.parseScript(roots) || parser.failed()) return E_INVALIDARG;
  // Only the keys inside root blocks are kept, so several HKCR blocks give one list.
  for (auto& root : roots)
    for (auto& key : root.subkeys) keys.push_back(std::move(key));
  return S_OK;
}

}  // namespace automation

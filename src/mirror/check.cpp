#include "mirror/check.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace norvane::mirror {
namespace {

// Without PCRE2_UTF and PCRE2_UCP, \s, \w and \b are ASCII only, which is what the check promises.
constexpr const char* kAllowed =
    R"((?i)^\s*(?:INSERT(?:\s+OR\s+(?:REPLACE|IGNORE))?\s+INTO|UPDATE|DELETE\s+FROM)\s+(?:doc_update|doc_snapshot|blob|meta)\b)";
constexpr const char* kForbidden = R"((?i)\b(?:attach|detach|vacuum|pragma|load_extension|mirror_state|sqlite_\w*)\b)";
constexpr const char* kLineComment = R"(--[^\n]*)";
constexpr const char* kBlockComment = R"((?s)/\*.*?\*/)";

// Compiled once, on first use; a fixed pattern that does not compile is a build fault, so the program stops.
pcre2_code* compile(const char* text, const char* name) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                                   nullptr);
  if (!code) {
    std::fprintf(stderr, "%s\n", name);
    std::abort();
  }
  return code;
}

pcre2_code* allowed() {
  static pcre2_code* p = compile(kAllowed, "allowed pattern");
  return p;
}
pcre2_code* forbidden() {
  static pcre2_code* p = compile(kForbidden, "forbidden pattern");
  return p;
}
pcre2_code* line_comment() {
  static pcre2_code* p = compile(kLineComment, "line comment");
  return p;
}
pcre2_code* block_comment() {
  static pcre2_code* p = compile(kBlockComment, "block comment");
  return p;
}

struct MatchData {
  pcre2_match_data* data;
  explicit MatchData(pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
};

// A match-limit failure counts as "matched" for the forbidden pattern and "not matched" for the allowed one, so an
// input that exhausts the engine is refused rather than let through.
int search(pcre2_code* code, std::string_view text, std::size_t start, MatchData& md) {
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, md.data, nullptr);
}

}  // namespace

bool statement_allowed(std::string_view sql) {
  MatchData a(allowed());
  if (search(allowed(), sql, 0, a) < 0) return false;
  if (sql.find(';') != std::string_view::npos) return false;
  MatchData f(forbidden());
  int rc = search(forbidden(), sql, 0, f);
  return rc == PCRE2_ERROR_NOMATCH;
}

std::string strip_sql_comments(std::string_view sql) {
  std::string text(sql);
  for (pcre2_code* code : {line_comment(), block_comment()}) {
    std::string out;
    MatchData md(code);
    std::size_t pos = 0;
    while (pos <= text.size() && search(code, text, pos, md) >= 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
      out.append(text, pos, ov[0] - pos);
      pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
      if (ov[1] == ov[0] && ov[0] < text.size()) out.push_back(text[ov[0]]);
    }
    if (pos < text.size()) out.append(text, pos);
    text = std::move(out);
  }
  return text;
}

}  // namespace norvane::mirror

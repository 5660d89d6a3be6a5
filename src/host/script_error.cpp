// Script error messages.
//
// The section a failing line belongs to comes from the backtrace: sections
// are evaluated under the file names Section000, Section001, ... The Ruby
// text evaluated here follows the formatter's original steps; where Ruby 3.1
// words things differently from the interpreter those steps were written for
// (syntax errors carry their location in the message's first line, not the
// second), the C++ side reads the location from wherever it is.
#include "host/script_error.h"

#include <ruby.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/message_texts.h"
#include "script/interpreter.h"
#include "resource/text_convert.h"

namespace marl::host {

namespace {

using script::EvalIgnoringErrors;

std::string EvalText(const char* text) {
  VALUE v = EvalIgnoringErrors(text);
  if (!RB_TYPE_P(v, T_STRING)) return "";
  return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
}

long EvalInt(const char* text) {
  VALUE v = EvalIgnoringErrors(text);
  if (!RB_INTEGER_TYPE_P(v)) return 0;
  int state = 0;
  long result = 0;
  // A Bignum outside long is not a line number; treat it as 0.
  VALUE r = script::Protect([](VALUE x) { return LONG2NUM(NUM2LONG(x)); }, v, &state);
  if (!state) result = NUM2LONG(r);
  else rb_set_errinfo(Qnil);
  return result;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Fills a printf-style text whose placeholders are %s and %d, in order.
std::string FillFormat(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
      if (next < args.size()) out += args[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The line number in a syntax error message: the number in the first
// "<file>:<line>:" that starts a line of the message.
long SyntaxErrorLine(const std::string& message) {
  size_t start = 0;
  while (start < message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    size_t colon = message.find(':', start);
    if (colon != std::string::npos && colon < end) {
      size_t digits = colon + 1;
      long line = 0;
      while (digits < end && message[digits] >= '0' && message[digits] <= '9' && line < 100000000) {
        line = line * 10 + (message[digits] - '0');
        ++digits;
      }
      if (digits > colon + 1 && digits < end && message[digits] == ':') return line;
    }
    start = end + 1;
  }
  return 0;
}

}  // namespace

int FormatScriptError(char16_t* out, int capacity, int* position) {
  std::string type = EvalText("$!.type.to_s");
  std::string message = EvalText("$!.to_s");
  long section = 0;
  long line = 0;
  std::string name;

  EvalIgnoringErrors("$@.shift while $@[0].to_s[0..5] == '(eval)' and $@.size > 1");

  const bool syntax_error = type == "SyntaxError";
  VALUE scripts = rb_gv_get("$MARL_SCRIPTS");
  if (NIL_P(scripts)) {
    name = EvalText("$@[0].to_s.sub(/:.*/,'')");
    line = EvalInt("$@[0].to_s.sub(/.*?:/,'').to_i");
  } else if (!StartsWith(message, "(eval)")) {
    if (StartsWith(message, "Section")) {
      EvalIgnoringErrors("$@[0] = $!.to_s.clone");
      message = EvalText("$!.to_s.sub(/Section[0-9]+:[0-9]+:in `[^']*'/, \"\")");
    }
    section = EvalInt("$@[0].to_s.sub(/Section/,'').sub(/:.*/,'').to_i");
    VALUE n = EvalIgnoringErrors("$MARL_SCRIPTS[$@[0].to_s.sub(/Section/,'').sub(/:.*/,'').to_i][1]");
    if (RB_TYPE_P(n, T_STRING)) {
      name = RSTRING_LEN(n) == 0 ? " " : std::string(RSTRING_PTR(n), RSTRING_LEN(n));
    }
    line = EvalInt("$@[0].to_s.sub(/.*?:/,'').to_i");
  } else {
    EvalIgnoringErrors("$@[0] = $!.to_s.clone");
    message = EvalText("$!.to_s.sub(/\\(eval\\):[0-9]+:in `[^']*'/, \"\")");
  }

  if (type == "SystemExit") {
    *position = 0;
    if (capacity > 0) out[0] = 0;
    return 0;
  }

  if (syntax_error) {
    // The message names the failing section and line ("Section000:7: ...").
    std::string full = EvalText("$!.to_s");
    if (!StartsWith(full, "(eval)")) line = SyntaxErrorLine(full);
    message.clear();
  }

  *position = static_cast<int>(section * 65536 + line);

  std::string text;
  if (!name.empty() && name != "(eval)") {
    text = FillFormat(LoadMessageText(9), {name, std::to_string(line), type});
  } else {
    text = FillFormat(LoadMessageText(10), {type});
  }
  std::u16string wide = resource::Utf8ToUtf16(text, 1023);
  if (!message.empty()) {
    wide += u"\n\n";
    wide += resource::Utf8ToUtf16(message, 1023);
  }
  const size_t n = capacity > 0 ? std::min<size_t>(wide.size(), static_cast<size_t>(capacity) - 1) : 0;
  std::copy(wide.begin(), wide.begin() + static_cast<ptrdiff_t>(n), out);
  if (capacity > 0) out[n] = 0;
  return 1;
}

}  // namespace marl::host

// The command line's conversions on POSIX systems, through the C library's iconv.
#include <iconv.h>

#include "base/text_conversion.h"

namespace {

// Converts the whole text; false on any byte sequence the conversion refuses.
bool Convert(const char* to, const char* from, const std::string& text, std::string* converted) {
  iconv_t conversion = iconv_open(to, from);
  if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
  std::string output(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* out = &output[0];
  std::size_t outLeft = output.size();
  bool done = iconv(conversion, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(conversion);
  if (!done) return false;
  output.resize(output.size() - outLeft);
  *converted = output;
  return true;
}

}  // namespace

bool GbkFromUtf8(const std::string& utf8, std::string* gbk) { return Convert("CP936", "UTF-8", utf8, gbk); }

std::string Utf8FromGbk(const std::string& gbk) {
  std::string utf8;
  for (std::size_t at = 0; at < gbk.size();) {
    auto byte = static_cast<unsigned char>(gbk[at]);
    std::size_t length = byte >= 0x80 && at + 1 < gbk.size() ? 2 : 1;
    std::string character;
    if (byte < 0x80) {
      utf8 += gbk[at];
    } else if (Convert("UTF-8", "CP936", gbk.substr(at, length), &character)) {
      utf8 += character;
    } else if (length == 2 && Convert("UTF-8", "CP936", gbk.substr(at, 1), &character)) {
      utf8 += character;  // a single-byte character (0x80) followed by another
      length = 1;
    } else {
      utf8 += "\xEF\xBF\xBD";
      length = 1;
    }
    at += length;
  }
  return utf8;
}

// Lyrics whose CP949 two-byte characters hold tag mark bytes (0xA7, 0xAB, 0xBB, 0xA2 0xE2), with
// digits between them, beside real tags: every scan of the SyncText form must step over whole
// characters, and the editor form must show them as the characters they are.
#pragma once

#include <string>
#include <vector>

namespace vexalo::test {

struct HangulTagCase {
  const char* name;
  std::string stored;   // SyncText form (CP949)
  std::string editor;   // editor form (UTF-8)
  std::string shifted;  // editor form after Adjust by +1.0 s
  std::string panel;    // the lyric panel's lines under a long tag for 00:01.00 before it (UTF-8)
};

inline const std::vector<HangulTagCase>& HangulTagCases() {
  // 갓 B0 AB, 갊 B0 A7, 사 BB E7, 각 B0 A2, 戍 E2 A1, ㎕ A7 A1, ア AB A2; 가나다라 after ☞ A2 D1.
  static const std::vector<HangulTagCase> cases = [] {
    const std::string gat = "\xB0\xAB", galm = "\xB0\xA7", sa = "\xBB\xE7", gak = "\xB0\xA2";
    const std::string su = "\xE2\xA1", unit = "\xA7\xA1", a = "\xAB\xA2", close = "\xA2\xD0";
    std::vector<HangulTagCase> c;
    auto same = [&c](const char* name, const std::string& stored, const std::string& editor) {
      c.push_back({name, stored, editor, editor, editor});
    };
    same("short mark and closing mark inside characters", gat + "123456" + sa + "\r\n", "갓123456사\r\n");
    same("long mark inside a character", galm + "12345678" + sa + "\r\n", "갊12345678사\r\n");
    same("marks as lead bytes, no digits after them", unit + "1234567" + sa + "\r\n" + a + "12345" + sa + "\r\n",
         "㎕1234567사\r\nア12345사\r\n");
    same("stored long tag marks inside characters", gak + su + "1234567" + close + "\r\n", "각戍1234567☜\r\n");
    same("six-digit tag marks inside characters", gak + su + "12345\r\n", "각戍12345\r\n");
    // The panel drops a short stored mark and three characters after it, never half of one.
    c.push_back({"short stored mark without its tag before hangul", "\xA2\xD1\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3" "AB\r\n",
                 "☞가나다라AB\r\n", "☞가나다라AB\r\n", "라AB\r\n"});
    c.push_back({"short tag between such characters", gat + "\xA2\xD1" "000102" + close + sa + "\r\n",
                 "갓«000102»사\r\n", "갓«000102»사\r\n", "갓사\r\n"});
    c.push_back({"long tag between such characters", gat + "\r\n\xA2\xE2" "00010500" + close + "\r\n" + sa + "\r\n",
                 "갓\r\n§00010500»\r\n사\r\n", "갓\r\n§00010600»\r\n사\r\n", "갓\r\n"});
    return c;
  }();
  return cases;
}

}  // namespace vexalo::test

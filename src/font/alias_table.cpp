// The alias rules. Metric-compatible free faces: Liberation Sans, Serif and
// Mono (and their Chrome OS originals Arimo, Tinos and Cousine) for Arial,
// Times New Roman and Courier New; Carlito and Caladea for Calibri and
// Cambria; Gelasio for Georgia. The rest map by kind: sans, serif, mono,
// and for the CJK names a face of the same script (WenQuanYi Zen Hei and
// Noto CJK are the ones Debian installs most often).
#include "font/alias_table.h"

namespace marl::font {

namespace {

using List = std::vector<std::string>;

List Join(List a, const List& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const List kSans = {"Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans", "FreeSans"};
const List kSerif = {"Liberation Serif", "Tinos", "DejaVu Serif", "Noto Serif", "FreeSerif"};
const List kMono = {"Liberation Mono", "Cousine", "DejaVu Sans Mono", "Noto Sans Mono", "FreeMono"};
// Sans faces drawn wide like Verdana and Tahoma (DejaVu grew from Vera,
// which was drawn to the same proportions).
const List kWideSans = {"DejaVu Sans", "Liberation Sans", "Arimo", "Noto Sans", "FreeSans"};

// Every CJK face Debian ships covers all three scripts' common ideographs;
// the lists prefer the face made for the script and end with the others.
const List kAnyCjk = {"WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Sans CJK JP", "Noto Sans CJK KR",
                      "Noto Sans CJK TC", "Droid Sans Fallback", "WenQuanYi Micro Hei"};
const List kChineseSans = Join({"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC",
                                 "Source Han Sans SC", "Source Han Sans CN"},
                                kAnyCjk);
const List kChineseModernSans = Join({"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei",
                                      "WenQuanYi Zen Hei"},
                                     kAnyCjk);
const List kChineseSerif = Join({"AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC", "Noto Serif SC",
                                 "Source Han Serif SC", "Source Han Serif CN"},
                                kChineseSans);
const List kChineseKai = Join({"AR PL UKai CN", "AR PL KaitiM GB"}, kChineseSerif);
const List kTraditionalSerif = Join({"AR PL UMing TW", "Noto Serif CJK TC", "Noto Serif TC"}, kAnyCjk);
const List kTraditionalSans = Join({"Noto Sans CJK TC", "Noto Sans TC", "WenQuanYi Zen Hei"}, kAnyCjk);
const List kJapaneseGothic = Join({"IPAGothic", "TakaoGothic", "VL Gothic", "Noto Sans CJK JP", "Noto Sans JP",
                                   "Source Han Sans JP"},
                                  kAnyCjk);
const List kJapanesePGothic = Join({"IPAPGothic", "TakaoPGothic", "VL PGothic", "Noto Sans CJK JP", "Noto Sans JP",
                                    "Source Han Sans JP"},
                                   kAnyCjk);
const List kJapaneseMincho = Join({"IPAMincho", "TakaoMincho", "Noto Serif CJK JP", "Noto Serif JP",
                                   "Source Han Serif JP"},
                                  kJapaneseGothic);
const List kJapanesePMincho = Join({"IPAPMincho", "TakaoPMincho", "Noto Serif CJK JP", "Noto Serif JP",
                                    "Source Han Serif JP"},
                                   kJapanesePGothic);
const List kKoreanSans = Join({"NanumGothic", "UnDotum", "Baekmuk Gulim", "Baekmuk Dotum", "Noto Sans CJK KR",
                               "Noto Sans KR", "Source Han Sans KR"},
                              kAnyCjk);
const List kKoreanSerif = Join({"NanumMyeongjo", "UnBatang", "Baekmuk Batang", "Noto Serif CJK KR", "Noto Serif KR",
                                "Source Han Serif KR"},
                               kKoreanSans);

std::vector<AliasRule> MakeRules() {
  return {
      {"Arial", kSans},
      {"Arial Black", kSans},
      {"Arial Narrow", Join({"Liberation Sans Narrow", "DejaVu Sans Condensed"}, kSans)},
      {"Helvetica", kSans},
      {"Microsoft Sans Serif", kSans},
      {"MS Sans Serif", kSans},
      {"Segoe UI", kWideSans},
      {"Times New Roman", kSerif},
      {"Times", kSerif},
      {"MS Serif", kSerif},
      {"Courier New", kMono},
      {"Courier", kMono},
      {"Lucida Console", Join({"DejaVu Sans Mono"}, kMono)},
      {"Consolas", Join({"Inconsolata", "DejaVu Sans Mono"}, kMono)},
      {"Verdana", kWideSans},
      {"Tahoma", kWideSans},
      {"Trebuchet MS", kWideSans},
      {"Georgia", Join({"Gelasio", "DejaVu Serif"}, kSerif)},
      {"Comic Sans MS", Join({"Comic Neue", "Comic Relief"}, kWideSans)},
      {"Impact", kWideSans},
      {"Calibri", Join({"Carlito"}, kSans)},
      {"Cambria", Join({"Caladea"}, kSerif)},
      // Simplified Chinese.
      {"SimHei", kChineseSans},
      {"黑体", kChineseSans},
      {"Microsoft YaHei", kChineseModernSans},
      {"微软雅黑", kChineseModernSans},
      {"SimSun", kChineseSerif},
      {"宋体", kChineseSerif},
      {"NSimSun", kChineseSerif},
      {"新宋体", kChineseSerif},
      {"FangSong", kChineseSerif},
      {"仿宋", kChineseSerif},
      {"KaiTi", kChineseKai},
      {"楷体", kChineseKai},
      {"KaiTi_GB2312", kChineseKai},
      {"楷体_GB2312", kChineseKai},
      // Traditional Chinese.
      {"MingLiU", kTraditionalSerif},
      {"細明體", kTraditionalSerif},
      {"PMingLiU", kTraditionalSerif},
      {"新細明體", kTraditionalSerif},
      {"Microsoft JhengHei", kTraditionalSans},
      {"微軟正黑體", kTraditionalSans},
      // Japanese.
      {"MS Gothic", kJapaneseGothic},
      {"ＭＳ ゴシック", kJapaneseGothic},
      {"MS PGothic", kJapanesePGothic},
      {"ＭＳ Ｐゴシック", kJapanesePGothic},
      {"MS UI Gothic", kJapanesePGothic},
      {"MS Mincho", kJapaneseMincho},
      {"ＭＳ 明朝", kJapaneseMincho},
      {"MS PMincho", kJapanesePMincho},
      {"ＭＳ Ｐ明朝", kJapanesePMincho},
      {"Meiryo", kJapanesePGothic},
      {"メイリオ", kJapanesePGothic},
      // Korean.
      {"Gulim", kKoreanSans},
      {"굴림", kKoreanSans},
      {"GulimChe", kKoreanSans},
      {"굴림체", kKoreanSans},
      {"Dotum", kKoreanSans},
      {"돋움", kKoreanSans},
      {"Malgun Gothic", kKoreanSans},
      {"맑은 고딕", kKoreanSans},
      {"Batang", kKoreanSerif},
      {"바탕", kKoreanSerif},
      {"BatangChe", kKoreanSerif},
      {"바탕체", kKoreanSerif},
      {"Gungsuh", kKoreanSerif},
      {"궁서", kKoreanSerif},
  };
}

}  // namespace

const std::vector<AliasRule>& AliasRules() {
  static const std::vector<AliasRule> rules = MakeRules();
  return rules;
}

std::vector<ResolvedAlias> ResolveAliases(const std::function<bool(const std::string&)>& installed) {
  std::vector<ResolvedAlias> out;
  for (const AliasRule& rule : AliasRules()) {
    if (installed(rule.alias)) continue;
    for (const std::string& family : rule.candidates) {
      if (installed(family)) {
        out.push_back({rule.alias, family});
        break;
      }
    }
  }
  return out;
}

}  // namespace marl::font

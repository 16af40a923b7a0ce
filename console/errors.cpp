// SPDX-License-Identifier: MIT
#include "console/errors.h"

#include <string>

#include "console/sjis.h"

namespace console {

std::string_view errorMessage(int number) {
  // Written here in UTF-8 for the reader; the console holds Shift JIS.
  static const std::string argument =
      SjisCodec::instance().fromUtf8Text("引数が許される範囲ではありません(ERR=5)");
  static const std::string overflow =
      SjisCodec::instance().fromUtf8Text("計算結果がオーバーフローしました(ERR=6)");
  static const std::string division =
      SjisCodec::instance().fromUtf8Text("0 で除算しました(ERR=11)");
  switch (number) {
    case kArgumentOutOfRange:
      return argument;
    case kOverflow:
      return overflow;
    case kDivisionByZero:
      return division;
    default:
      return "Unprintable error";
  }
}

}  // namespace console

#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace pennik {
namespace {

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"카카오톡 KakaoTalk", "카카오톡 KakaoTalk"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r},                  // overlong slash
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xEC\x95", r + r},                  // cut short at the end
        {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pennik

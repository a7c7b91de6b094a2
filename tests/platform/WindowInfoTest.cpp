#include <gtest/gtest.h>

#include <string>

#include "platform/WindowServer.h"

namespace pennik {
namespace {

// Whatever the server puts under a key reads back as that value, through every typed reader.
TEST(WindowInfo, AnyValueReadsAsThePlainValueWould) {
    const Rect r(10, -20, 300.5, 200);
    Value badBounds = dictionaryFromRect(r);
    badBounds.set("X", Value("10"));
    const Value cases[] = {
        Value(true),           Value(7),      Value(2.0), Value(2.5),
        Value(1e19),           Value("제목"), Value(""),  Value(Value::Array{Value(1)}),
        dictionaryFromRect(r), badBounds};
    for (const Value& v : cases) {
        WindowInfo list;
        list.beginEntry();
        list.set("k", v);
        ASSERT_EQ(list.size(), 1u);
        const auto f = list[0].find("k");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->value(), v);
        EXPECT_EQ(f->asBool(), v.asBool());
        EXPECT_EQ(f->asInteger(), v.asInteger());
        EXPECT_EQ(f->asDouble(), v.asDouble());
        EXPECT_EQ(f->asString(),
                  v.asString() ? std::optional<std::string_view>(*v.asString()) : std::nullopt);
        EXPECT_EQ(f->asRect(), rectFromDictionary(v));
        EXPECT_FALSE(list[0].find("K"));
    }
}

// The quick setters store what the plain values would; a key set again is replaced in place,
// a null value removes it, and each entry keeps its own fields.
TEST(WindowInfo, EntriesKeepTheirOwnFieldsInOrder) {
    const Rect r(1, 2, 3, 4);
    WindowInfo list;
    list.beginEntry();
    list.setInteger(kCGWindowNumber, 5);
    list.setNumber(kCGWindowAlpha, 0.5);
    list.setBool("kCGWindowIsOnscreen", true);
    list.setText(kCGWindowName, "memo");
    list.setRect(kCGWindowBounds, r);
    list.beginEntry();
    list.setInteger(kCGWindowNumber, 6);
    list.setText(kCGWindowName, "a");
    list.setInteger(kCGWindowLayer, 0);
    list.set(kCGWindowName, Value(3));
    list.set(kCGWindowNumber, Value());
    list.set("absent", Value());

    const Value::Array expected{
        Value(Value::Dictionary{{kCGWindowNumber, Value(5)},
                                {kCGWindowAlpha, Value(0.5)},
                                {"kCGWindowIsOnscreen", Value(true)},
                                {kCGWindowName, Value("memo")},
                                {kCGWindowBounds, dictionaryFromRect(r)}}),
        Value(Value::Dictionary{{kCGWindowName, Value(3)}, {kCGWindowLayer, Value(0)}})};
    EXPECT_EQ(list.values(), expected);
    EXPECT_EQ(list[0].find(kCGWindowBounds)->asRect(), r);
    EXPECT_EQ(list[1].find(kCGWindowName)->asString(), std::nullopt);
    EXPECT_FALSE(list[1].find(kCGWindowNumber));
}

}  // namespace
}  // namespace pennik

/*
 * Checks two JSON readers against nlohmann's ordered_json, which serves as the model. A list of
 * valid and invalid texts must be taken or refused as nlohmann does, and any tree produced must
 * match nlohmann's kind by kind, in member order, and bit for bit for doubles. JsonTree may
 * decline texts, but anything it takes must agree with nlohmann. LocatedJson must reach nlohmann's
 * verdict on every text and report each refusal with a "line " prefix. Further tests pin down
 * JsonValue's accessors, LocatedJson::line_of on paths, and json_top_level_string on repeated and
 * nested keys.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkaram/JsonTree.h"
#include "velkaram/LocatedJson.h"

namespace {

using velkaram::JsonTree;
using velkaram::JsonValue;
using velkaram::LocatedJson;
using ordered = nlohmann::ordered_json;

// Equal kind for kind: nlohmann's own == takes 1, 1u and 1.0 for one another.
::testing::AssertionResult same(const JsonValue& ours, const ordered& theirs, const std::string& at = "root") {
    // Kinds are compared as integers, so this passes only when JsonValue numbers its kinds as
    // nlohmann's value_t does. Failing here first keeps the typed get<> calls below from ever
    // meeting a value of another kind.
    if (int(ours.type()) != int(theirs.type()))
        return ::testing::AssertionFailure() << at << ": kind " << int(ours.type()) << " against "
                                             << int(theirs.type());
    switch (theirs.type()) {
        case ordered::value_t::object: {
            // Objects must agree in count and in order: ours.items() is walked in step with
            // nlohmann's iterator, which follows insertion order for ordered_json, so a key out of
            // place fails at its position.
            if (ours.size() != theirs.size()) return ::testing::AssertionFailure() << at << ": member count";
            size_t i = 0;
            auto it = theirs.begin();
            for (const auto& [key, value] : ours.items()) {
                if (key != it.key()) return ::testing::AssertionFailure() << at << ": key " << key << " against " << it.key();
                // The path grows by ".key" at each level, so a failure deep inside reads like
                // root.a[3] and says where the trees part.
                if (auto r = same(value, it.value(), at + "." + key); !r) return r;
                ++it;
                ++i;
            }
            return ::testing::AssertionSuccess();
        }
        case ordered::value_t::array:
            // Arrays are compared element by element, with "[i]" appended to the path for the
            // message.
            if (ours.size() != theirs.size()) return ::testing::AssertionFailure() << at << ": element count";
            for (size_t i = 0; i < theirs.size(); ++i)
                if (auto r = same(ours[i], theirs[i], at + "[" + std::to_string(i) + "]"); !r) return r;
            return ::testing::AssertionSuccess();
        case ordered::value_t::string:
            return ours.get<std::string>() == theirs.get<std::string>()
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << at << ": text";
        case ordered::value_t::number_float: {
            // Doubles are compared by their bytes, not with ==, so 0.0 and -0.0 count as
            // different. A reader that loses the sign of the "-0.0" element fails here.
            const double a = ours.get<double>(), b = theirs.get<double>();
            return std::memcmp(&a, &b, sizeof a) == 0 ? ::testing::AssertionSuccess()
                                                      : ::testing::AssertionFailure() << at << ": " << a << " against " << b;
        }
        // The kind check above has already separated signed from unsigned, so 1 and 1u cannot pass
        // for one another here.
        case ordered::value_t::number_integer:
            return ours.get<int64_t>() == theirs.get<int64_t>() ? ::testing::AssertionSuccess()
                                                                : ::testing::AssertionFailure() << at << ": integer";
        case ordered::value_t::number_unsigned:
            return ours.get<uint64_t>() == theirs.get<uint64_t>() ? ::testing::AssertionSuccess()
                                                                  : ::testing::AssertionFailure() << at << ": unsigned";
        case ordered::value_t::boolean:
            return ours.get<bool>() == theirs.get<bool>() ? ::testing::AssertionSuccess()
                                                          : ::testing::AssertionFailure() << at << ": boolean";
        // Null, and any kind the switch does not name, passes once the kinds agree.
        default: return ::testing::AssertionSuccess();
    }
}

// Whatever the fast tree takes, it takes as nlohmann does; what it leaves, LocatedJson
// still reads through nlohmann, to the same tree; what neither takes is refused by both.
TEST(JsonReader, ReadsEveryTextAsNlohmannDoes) {
    const std::vector<std::string> texts = {
        R"({"b": 1, "a": [1, -1, 0, -0, 1.0, -0.0, 1e2, 2.5E-3, 1e-400, 18446744073709551615, -9223372036854775808]})",
        R"(["", "\u0000x", "\u00e9\ud83d\ude00", "tab\tescaped", "\"\\\/\b\f\n\r\t", "é ünïcode"])",
        "  \n\t{\"nested\": {\"deeper\": [[[], {}], {\"x\": null, \"y\": true, \"z\": false}]}}\r\n",
        "42", "\"only a string\"", "null", "-3.25",
        // Only nlohmann takes these as meant: a key given twice (the first place, the
        // last value) and a whole number beyond 64 bits (a double).
        R"({"k": 1, "j": 2, "k": 3})", "[18446744073709551616, -9223372036854775809]",
        "\xEF\xBB\xBF{\"after a byte order mark\": 1}",
        // Not JSON at all.
        "", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\\ud800\"", "\"\\udc00\"", "\"a\tb\"", "[1] 2", "1e400",
        "\"\xC3\x28\"", "NaN", "[\"\xED\xA0\x80\"]"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ordered theirs;
        // nlohmann's verdict is the reference; a parse exception marks the text as refused.
        bool nlohmann_takes = true;
        try {
            theirs = ordered::parse(text);
        } catch (const nlohmann::json::exception&) {
            nlohmann_takes = false;
        }
        JsonTree tree;
        // Only JsonTree's acceptances are checked, since it may decline a text; whatever it takes
        // must also be taken by nlohmann and yield the same tree.
        if (tree.parse(text)) {
            ASSERT_TRUE(nlohmann_takes) << "taken by the fast tree alone";
            EXPECT_TRUE(same(tree.root(), theirs));
        }
        LocatedJson located;
        std::string error;
        // LocatedJson has no such freedom: its verdict must equal nlohmann's on every text.
        ASSERT_EQ(located.parse(text, error), nlohmann_takes) << error;
        if (nlohmann_takes) {
            EXPECT_TRUE(same(located.root(), theirs));
        } else {
            // rfind with position 0 is a prefix test, so each error message must start with "line
            // ".
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}

TEST(JsonReader, ValuesAnswerAsNlohmannValuesDo) {
    JsonTree tree;
    ASSERT_TRUE(tree.parse(R"({"n": 7, "s": "text", "list": [3, "x"], "o": {"q": null}})"));
    const JsonValue& v = tree.root();
    EXPECT_TRUE(v.is_object());
    EXPECT_EQ(v.size(), 4u);
    EXPECT_TRUE(v.contains("list"));
    EXPECT_FALSE(v.contains("missing"));
    EXPECT_EQ(v.find("missing"), v.end());
    // find returns an iterator, and -> reaches the member's value; the int32_t conversion of 7 is
    // exact.
    EXPECT_EQ(v.find("n")->get<int32_t>(), 7);
    EXPECT_EQ(v["s"].get<std::string>(), "text");
    // On a const value, operator[] with an absent key yields a null value instead of throwing or
    // inserting.
    EXPECT_TRUE(v["missing"].is_null());
    EXPECT_EQ(v["list"][1].get<std::string>(), "x");
    // An integer may be read as a double: 3 comes back as 3.0.
    EXPECT_EQ(v["list"][0].get<double>(), 3.0);
    EXPECT_EQ(v["n"].size(), 1u);      // a scalar counts one
    EXPECT_EQ(v["o"]["q"].size(), 0u);  // null none
    EXPECT_TRUE(v["o"]["q"].empty());
    std::vector<std::string> keys, kinds;
    for (const auto& [key, value] : v.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"n", "s", "list", "o"}));
    size_t values = 0;
    // Iterating an object yields its values. Here "list" and "o" are structured and "n" and "s"
    // are not, hence 2.
    for (const JsonValue& value : v) values += value.is_structured() ? 1 : 0;
    EXPECT_EQ(values, 2u);
    // A string read as an int throws std::domain_error, the exception type checked here.
    EXPECT_THROW(v["s"].get<int>(), std::domain_error);
    // dump writes compact text with no spaces, in the members' original order.
    EXPECT_EQ(v.dump(), R"({"n":7,"s":"text","list":[3,"x"],"o":{"q":null}})");
    EXPECT_TRUE(JsonValue::number(-4).is_number_integer());
    EXPECT_FALSE(JsonValue::number(-4).is_number_unsigned());
    // A non-negative integer reports the unsigned kind and a negative one the signed kind, as
    // nlohmann classifies parsed numbers.
    EXPECT_TRUE(JsonValue::number(4).is_number_unsigned());
}

// Lines are found only when asked for, by reading the text again: the value's own line,
// the nearest enclosing value's for a path that names nothing, 1 at worst.
TEST(JsonReader, LineOfAPathIsWhereItsValueStarts) {
    const std::string text =
        "{\n"                                  // 1
        "  \"scene\": {\n"                     // 2
        "    \"layers\": [\n"                  // 3
        "      {\"name\": \"a\"},\n"           // 4
        "      {\"name\":\n"                   // 5
        "         \"b\", \"n\": 12\n"          // 6
        "      }\n"                            // 7
        "    ],\n"                             // 8
        "    \"a.b\": {\"c\":\n"               // 9
        "      [1,\n"                          // 10
        "       2]}\n"                         // 11
        "  }\n"                                // 12
        "}\n";
    LocatedJson located;
    std::string error;
    ASSERT_TRUE(located.parse(text, error)) << error;
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 1},
        {"scene", 2},
        {"scene.layers", 3},
        {"scene.layers[0]", 4},
        {"scene.layers[0].name", 4},
        {"scene.layers[1]", 5},
        {"scene.layers[1].name", 6},
        {"scene.layers[1].n", 6},
        {"scene.layers[1].missing", 5},
        {"scene.layers[7].name", 3},
        {"scene.a.b", 9},
        {"scene.a.b.c", 10},
        {"scene.a.b.c[1]", 11},
        {"nothing.at.all", 1},
    };
    for (const auto& [path, line] : cases) EXPECT_EQ(located.line_of(path), line) << path;
}

// The value is taken only from a top-level member whose last occurrence is a string.
TEST(JsonReader, TopLevelStringIsTheLastOfItsKey) {
    struct Case {
        std::string text;
        bool found;
        std::string value;
    };
    // A repeated key uses its last value, so a final 3 means not found even though an earlier
    // "first" was a string. Escapes come back as UTF-8, and a non-object root or invalid text
    // gives false.
    const std::vector<Case> cases = {
        {R"({"music": "a.ogg", "scene": {"music": "no"}})", true, "a.ogg"},
        {R"({"scene": {"music": "inner only"}})", false, ""},
        {R"({"music": "first", "music": "last"})", true, "last"},
        {R"({"music": "first", "music": 3})", false, ""},
        {R"({"music": "\u00e9.ogg"})", true, "\xC3\xA9.ogg"},
        {R"(["music", "a.ogg"])", false, ""},
        {"not json", false, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(velkaram::json_top_level_string(c.text, "music", value), c.found) << c.text;
        // The value is only compared when found, since nothing is required of it otherwise.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace

// Keeps the quick start's table of UHF results in step with the API: every
// reader and tag call of ulvane.h has its row, and the code for an answer
// from another tag is the one the library gives.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ulvane.h"

namespace {

std::string readText(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The quick start's "UHF calls" section, up to the next heading of its level
// or above.
std::string uhfSection()
{
    const std::string doc = readText(QUICKSTART_DOC);
    const size_t from = doc.find("\n### UHF calls\n");
    if (from == std::string::npos)
        return "";
    const size_t to = doc.find("\n## ", from + 1);
    return doc.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The members that ulvane.h declares: "int RK_<name>(".
std::set<std::string> apiCalls()
{
    const std::string header = readText(ULVANE_HEADER);
    const std::string mark = "int RK_";
    std::set<std::string> calls;
    for (size_t at = header.find(mark); at != std::string::npos; at = header.find(mark, at + 1)) {
        size_t end = at + 4;
        while (end < header.size() && (std::isalnum(static_cast<unsigned char>(header[end])) || header[end] == '_'))
            ++end;
        if (end < header.size() && header[end] == '(')
            calls.insert(header.substr(at + 4, end - at - 4));
    }
    return calls;
}

TEST(UlvaneDoc, EveryCallHasItsResultOnSuccess)
{
    const std::string section = uhfSection();
    ASSERT_FALSE(section.empty());
    const std::set<std::string> calls = apiCalls();
    EXPECT_GT(calls.size(), 0u);
    std::set<std::string> missing;
    for (const std::string &name : calls)
        if (section.find("`" + name + "`") == std::string::npos)
            missing.insert(name);
    EXPECT_EQ(std::set<std::string>{}, missing);
}

TEST(UlvaneDoc, OtherTagCodeIsTheLibrarys)
{
    const std::string section = uhfSection();
    const std::string named = "`ULVANE_OTHER_TAG` (";
    const size_t at = section.find(named);
    ASSERT_NE(std::string::npos, at);
    EXPECT_EQ(ULVANE_OTHER_TAG, std::atoi(section.c_str() + at + named.size()));
}

}  // namespace

// The About window quotes the engine's code; the quotation must not drift from the code it shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSource = VELMORA_SOURCE_DIR;

std::string trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::vector<std::string> linesOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every line of every engine source, without its indentation: the quoted code may come from
// any of them, and functions may move between files.
std::set<std::string> engineLines()
{
    std::set<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(kSource / "engine")) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h")
            continue;
        for (const std::string& line : linesOf(entry.path()))
            lines.insert(trimmed(line));
    }
    return lines;
}

// The lines between the two rules that follow the "<<Code excerpt>>" heading.
std::vector<std::string> quotedCode()
{
    const std::vector<std::string> text = linesOf(kSource / "app" / "abouttext.txt");
    std::vector<std::string> quoted;
    int rules = 0;
    bool inExcerpt = false;
    for (const std::string& line : text) {
        if (line == "<<Code excerpt>>")
            inExcerpt = true;
        if (!inExcerpt)
            continue;
        if (line.rfind("=====", 0) == 0) {
            if (++rules == 2)
                break;
            continue;
        }
        if (rules == 1)
            quoted.push_back(line);
    }
    return quoted;
}

}  // namespace

TEST(AboutText, quotesOnlyCodeTheEngineHolds)
{
    // Written for the reader rather than copied: the comments, the elision, and the loop
    // variables the excerpt declares up front where the source declares them in place.
    const std::set<std::string> explanatory = {"...", "std::int64_t i, j, nucleus;", "std::size_t k;"};
    const std::set<std::string> source = engineLines();
    const std::vector<std::string> quoted = quotedCode();
    ASSERT_GT(quoted.size(), 40u);
    for (const std::string& line : quoted) {
        const std::string code = trimmed(line);
        if (code.empty() || code.rfind("//", 0) == 0 || explanatory.count(code))
            continue;
        EXPECT_TRUE(source.count(code)) << "quoted but not in engine/: " << line;
    }
}

/* The interface files the program ships: each parses, and no object in them names a key twice.
   A repeated key is no parse error, but a reader keeps only one of its values, so whatever the
   other held (a list of toolbars, a menu bar) is silently lost; two branches adding the same
   top-level entry in different places make exactly that. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/* Records every key met twice in one object, with the path of the object. */
class RepeatedKeys : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<std::string> repeated;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override
    {
        objects_.emplace_back();
        return true;
    }
    bool key(string_t &name) override
    {
        if (!objects_.back().insert(name).second)
            repeated.push_back(path() + name);
        last_.resize(objects_.size());
        last_.back() = name;
        return true;
    }
    bool end_object() override
    {
        objects_.pop_back();
        last_.resize(objects_.size());
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        failed = true;
        return false;
    }
    bool failed = false;

private:
    std::string path() const
    {
        std::string p;
        for (size_t i = 0; i + 1 < last_.size(); ++i)
            p += last_[i] + "/";
        return p;
    }
    std::vector<std::set<std::string>> objects_;
    std::vector<std::string> last_;
};

TEST(ShippedInterfaces, EveryFileParsesAndNoObjectRepeatsAKey)
{
    int files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(ZOV_SHIPPED_INTERFACES)) {
        if (entry.path().extension() != ".json")
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        RepeatedKeys keys;
        nlohmann::json::sax_parse(text.str(), &keys);
        EXPECT_FALSE(keys.failed) << entry.path() << " does not parse";
        EXPECT_EQ(keys.repeated, std::vector<std::string>{}) << entry.path() << " names a key twice";
    }
    EXPECT_GT(files, 0) << "no interface files in " << ZOV_SHIPPED_INTERFACES;
}

TEST(ShippedInterfaces, ARepeatedKeyIsFoundWithItsPlace)
{
    RepeatedKeys keys;
    std::string text = R"({"interface": {"toolbars": [], "menus": [{"id": "a", "id": "b"}], "toolbars": []}})";
    nlohmann::json::sax_parse(text, &keys);
    EXPECT_EQ(keys.repeated, (std::vector<std::string>{"interface/menus/id", "interface/toolbars"}));
}

} // namespace

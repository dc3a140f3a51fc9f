// What --record names: a file, or a server and the file it spools through.
#include <gtest/gtest.h>

#include "records/record_target.h"

namespace vantrel {
namespace {

const std::string kDefault = "/home/op/.local/share/vantrel/records.sqlite";

TEST(ParseRecordTarget, FilesAndSqliteNames) {
    const std::pair<std::optional<std::string_view>, std::string> table[] = {
        {std::nullopt, kDefault},
        {"/var/lib/line/records.sqlite", "/var/lib/line/records.sqlite"},
        {"records.sqlite", "records.sqlite"},
        {"sqlite:/tmp/r.sqlite", "/tmp/r.sqlite"},
        {"sqlite:r.sqlite", "r.sqlite"},
        {"sqlite:///tmp/r.sqlite", "/tmp/r.sqlite"},
        {"./a:b.sqlite", "./a:b.sqlite"},
    };
    for (const auto& [value, file] : table) {
        const auto target = ParseRecordTarget(value, kDefault);
        ASSERT_TRUE(std::holds_alternative<RecordTarget>(target)) << value.value_or("(none)");
        EXPECT_EQ(std::get<RecordTarget>(target).localFile, file);
        EXPECT_FALSE(std::get<RecordTarget>(target).server);
    }
}

TEST(ParseRecordTarget, ServerUrlsSpoolThroughTheDefaultFile) {
    const std::pair<std::string_view, std::string> table[] = {
        {"postgresql://op:secret@db.line:5433/records?sslmode=require",
         "postgresql://op@db.line:5433/records"},
        {"postgres://db.line/records", "postgresql://db.line/records"},
        {"postgresql://", "postgresql:///"},
        {"postgresql:///postgres?host=/run/pg&user=op", "postgresql://op@%2Frun%2Fpg/postgres"},
        {"postgresql://a:5432,b/records", "postgresql://a:5432,b/records"},
        {"postgresql://[::1]:5432/records", "postgresql://[::1]:5432/records"},
    };
    for (const auto& [url, name] : table) {
        const auto target = ParseRecordTarget(url, kDefault);
        ASSERT_TRUE(std::holds_alternative<RecordTarget>(target)) << std::get<std::string>(target);
        const RecordTarget& parsed = std::get<RecordTarget>(target);
        EXPECT_EQ(parsed.localFile, kDefault);
        ASSERT_TRUE(parsed.server) << url;
        EXPECT_EQ(parsed.server->name, name);
        EXPECT_EQ(parsed.server->name.find("secret"), std::string::npos);
        EXPECT_NE(parsed.server->conninfo.find("connect_timeout='5'"), std::string::npos);
    }
}

TEST(ParseRecordTarget, ConninfoKeepsTheUrlsOwnSettingsQuoted) {
    const auto target =
        ParseRecordTarget("postgresql://op:it's%5Csecret@db/records?connect_timeout=30", kDefault);
    ASSERT_TRUE(std::holds_alternative<RecordTarget>(target));
    const std::string& conninfo = std::get<RecordTarget>(target).server->conninfo;
    EXPECT_NE(conninfo.find("password='it\\'s\\\\secret'"), std::string::npos) << conninfo;
    EXPECT_NE(conninfo.find("connect_timeout='30'"), std::string::npos) << conninfo;
    EXPECT_EQ(conninfo.find("connect_timeout='5'"), std::string::npos) << conninfo;
}

TEST(ParseRecordTarget, WhatNamesNoStoreIsAnErrorNamingTheOption) {
    const std::pair<std::string_view, std::string_view> table[] = {
        {"", "empty"},
        {"mysql://db/records", "unknown kind of record store \"mysql://\""},
        {"https://db/records", "unknown kind"},
        {"postgresql:db", "is not a URL"},
        {"sqlite:", "names no file"},
        {"postgresql://[::1/records", "IPv6"},
        {"postgresql://db/records?nosuch=1", "invalid URI query parameter"},
        {"postgresql://db/rec%zzords", "percent-encoded"},
        {"postgresql://db:port/records", "invalid port \"port\""},
        {"postgresql://db:70000/records", "invalid port \"70000\""},
        {"postgresql://db/records?connect_timeout=soon", "invalid connect_timeout"},
    };
    for (const auto& [value, words] : table) {
        const auto target = ParseRecordTarget(value, kDefault);
        ASSERT_TRUE(std::holds_alternative<std::string>(target)) << value;
        const std::string& error = std::get<std::string>(target);
        EXPECT_TRUE(error.starts_with("--record: ")) << error;
        EXPECT_NE(error.find(words), std::string::npos) << error;
    }
}

TEST(ParseRecordTarget, NoPlaceForTheDefaultFileIsAnError) {
    for (const std::optional<std::string_view> value :
         {std::optional<std::string_view>{},
          std::optional<std::string_view>{"postgresql://db/r"}}) {
        const auto target = ParseRecordTarget(value, "");
        ASSERT_TRUE(std::holds_alternative<std::string>(target));
        EXPECT_NE(std::get<std::string>(target).find("XDG_DATA_HOME"), std::string::npos);
    }
}

TEST(DefaultRecordFile, XdgDataHomeWhenAbsoluteElseHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string file;
    };
    const Case table[] = {
        {"/data", "/home/op", "/data/vantrel/records.sqlite"},
        {nullptr, "/home/op", "/home/op/.local/share/vantrel/records.sqlite"},
        {"", "/home/op", "/home/op/.local/share/vantrel/records.sqlite"},
        {"relative/data", "/home/op", "/home/op/.local/share/vantrel/records.sqlite"},
        {"/data", nullptr, "/data/vantrel/records.sqlite"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : table) {
        EXPECT_EQ(DefaultRecordFile(c.xdg, c.home), c.file)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace vantrel

// Where a run keeps Config.ini and its downloads: next to the program or in the user's folders.
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <set>

using namespace txt;

namespace {

struct Case {
    const char* what;
    std::set<std::string> existing;  // paths that exist
    std::set<std::string> writable;  // paths this user may write
    std::string xdgConfigHome;
    std::string config;
    std::string downloads;
    std::string underlying = {};  // the Config.ini read underneath config
};

StorageLayout Decide(const Case& c, const std::string& userDirs = {})
{
    StorageInputs in;
    in.programFolder = "/opt/reader";
    in.home = "/home/ann";
    in.xdgConfigHome = c.xdgConfigHome;
    in.userDirs = userDirs;
    in.exists = [&c](const std::string& p) { return c.existing.count(p) > 0; };
    in.writable = [&c](const std::string& p) { return c.writable.count(p) > 0; };
    return DecideStorage(in);
}

}  // namespace

TEST(StorageLayout, PortableWhereTheProgramFolderIsWritableElseTheUsersFolders)
{
    const std::string id = kApplicationId;
    const std::string xdgConfig = "/home/ann/.config/" + id + "/Config.ini";
    const std::string userDown = "/home/ann/Downloads/txtreader";
    const std::string entry = "/opt/reader/../share/applications/" + id + ".desktop";
    const Case cases[] = {
        {"writable folder", {"/opt/reader"}, {"/opt/reader"}, "", "/opt/reader/Config.ini", "/opt/reader/down"},
        {"read-only folder", {"/opt/reader"}, {}, "", xdgConfig, userDown},
        {"XDG_CONFIG_HOME set", {"/opt/reader"}, {}, "/tmp/cfg", ("/tmp/cfg/" + id + "/Config.ini"), userDown},
        {"relative XDG_CONFIG_HOME is ignored", {"/opt/reader"}, {}, "cfg", xdgConfig, userDown},
        {"writable Config.ini and down in a read-only folder",
         {"/opt/reader", "/opt/reader/Config.ini", "/opt/reader/down"},
         {"/opt/reader/Config.ini", "/opt/reader/down"},
         "",
         "/opt/reader/Config.ini",
         "/opt/reader/down"},
        {"read-only Config.ini in a read-only folder",
         {"/opt/reader", "/opt/reader/Config.ini"},
         {},
         "",
         xdgConfig,
         userDown,
         "/opt/reader/Config.ini"},
        {"read-only Config.ini in a writable folder of an installed program",
         {"/opt/reader", "/opt/reader/Config.ini", entry},
         {"/opt/reader"},
         "",
         xdgConfig,
         userDown,
         "/opt/reader/Config.ini"},
        // root may write /usr/bin: an installed program still keeps nothing next to itself
        {"installed, folder writable", {"/opt/reader", entry}, {"/opt/reader"}, "", xdgConfig, userDown},
    };
    for (const Case& c : cases) {
        const StorageLayout layout = Decide(c);
        EXPECT_EQ(layout.configFile, c.config) << c.what;
        EXPECT_EQ(layout.downloadFolder, c.downloads) << c.what;
        EXPECT_EQ(layout.portableConfig, layout.configFile == "/opt/reader/Config.ini") << c.what;
        EXPECT_EQ(layout.portableDownloads, layout.downloadFolder == "/opt/reader/down") << c.what;
        EXPECT_EQ(layout.underlyingConfigFile, c.underlying) << c.what;
    }
}

TEST(StorageLayout, DownloadFolderFollowsUserDirs)
{
    const struct {
        const char* userDirs;
        const char* folder;
    } cases[] = {
        {"", "/home/ann/Downloads"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n",
         "/home/ann/下载"},
        {"XDG_DOWNLOAD_DIR=\"/data/in\"\r\n", "/data/in"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ann"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My\\ Files/\"\n", "/home/ann/My Files"},
        {"XDG_DOWNLOAD_DIR=\"relative/x\"\n", "/home/ann/Downloads"},  // a form the file may not hold
        {"XDG_DOWNLOAD_DIR=$HOME/x\n", "/home/ann/Downloads"},         // unquoted
        {"  XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/home/ann/b"},
        {"#XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIRS=\"$HOME/b\"\n", "/home/ann/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEx/a\"\n", "/home/ann/Downloads"},
    };
    for (const auto& c : cases) EXPECT_EQ(UserDownloadFolder(c.userDirs, "/home/ann"), c.folder) << c.userDirs;

    // The installed layout uses it.
    const Case readOnly{"read-only", {"/opt/reader"}, {}, "", "", ""};
    EXPECT_EQ(Decide(readOnly, "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n").downloadFolder, "/home/ann/下载/txtreader");
}

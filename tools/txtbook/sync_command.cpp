// txtbook sync status|push|pull: the reader's WebDAV sync from a script, with its settings.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "platform/codepage.h"
#include "platform/program_folder.h"
#include "settings/option_table.h"
#include "sync/sync_engine.h"

namespace {

int SyncUsage()
{
    std::fputs(
        "usage: txtbook sync status|push|pull [--config FILE] [--password-stdin]\n"
        "The reader's sync settings (设置 → 同步) from its Config.ini, or from FILE. The password is\n"
        "taken from TXT_SYNC_PASSWORD, or with --password-stdin from the first line of the input;\n"
        "it is never written anywhere.\n"
        "status  the settings, whether the server answers, and each book's place here and elsewhere\n"
        "push    writes this machine's places and bookmarks to the server\n"
        "pull    reads the other machines' places and bookmarks; bookmarks added or deleted there are\n"
        "        added or deleted here, and the reader offers another machine's later place when the\n"
        "        book is opened\n"
        "Exit status: 0 done, 1 the server failed (the reason on the error output), 2 usage, 3 no\n"
        "server set.\n",
        stderr);
    return 2;
}

std::string Utf8(const txt::Text& gbk)
{
    return txt::Gb18030ToUtf8(gbk);
}

std::string When(std::int64_t milliseconds)
{
    if (milliseconds <= 0) return "-";
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", std::localtime(&seconds));
    return buffer;
}

std::string Describe(const std::optional<txt::PlaceRecord>& place)
{
    if (!place) return "-";
    return "第" + std::to_string(place->chapter + 1) + "章 " + std::to_string(place->permille / 10) + "." +
           std::to_string(place->permille % 10) + "% " + When(place->time) + " (" + Utf8(place->bookName) + ")";
}

}  // namespace

int SyncCommand(int argc, char** argv)
{
    if (argc < 3) return SyncUsage();
    const std::string command = argv[2];
    std::string config = txt::ConfigFilePath();
    bool passwordFromInput = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            config = argv[++i];
        } else if (std::strcmp(argv[i], "--password-stdin") == 0) {
            passwordFromInput = true;
        } else {
            return SyncUsage();
        }
    }
    if (command != "status" && command != "push" && command != "pull") return SyncUsage();
    const txt::OptionStore store = txt::OptionStore::ForFile(config);
    std::string password;
    if (passwordFromInput) {
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else if (const char* given = std::getenv("TXT_SYNC_PASSWORD")) {
        password = given;
    }
    txt::SyncConfig settings = txt::ReadSyncConfig(store, password);
    if (!settings.Configured()) {
        std::fprintf(stderr, "同步未设置：%s 里没有 [sync] url\n", config.c_str());
        return 3;
    }
    if (command == "status") {
        std::printf("server\t%s\nuser\t%s\nfolder\t%s\nmachine\t%s\n", settings.dav.url.c_str(),
                    settings.dav.user.c_str(), settings.dav.folder.c_str(), settings.machine.c_str());
    }
    try {
        txt::WebDavClient client(settings.dav);
        std::vector<txt::LocalBook> books;
        const std::int64_t now = txt::ServerNow(store);
        for (const std::string& fingerprint : txt::SyncedBooks(store))
            books.push_back(txt::ReadLocalBook(store, fingerprint, now));
        if (command == "status") {
            try {
                client.List("");
                std::printf("connection\tok\n");
            } catch (const txt::DavError& error) {
                // The server answers; the folder is made at the first push.
                if (error.Failure() != txt::DavFailure::NotFound) throw;
                std::printf("connection\tok, no folder yet\n");
            }
            for (const txt::LocalBook& book : books) {
                std::printf("book\t%s\t%s\n  here\t%s\n  elsewhere\t%s\n", book.fingerprint.c_str(),
                            Utf8(book.name).c_str(), Describe(book.place).c_str(),
                            Describe(txt::RemotePlace(store, book.fingerprint)).c_str());
            }
            return 0;
        }
        const txt::SyncOutcome outcome =
            txt::ExchangeBooks(client, settings.machine, books, command == "push", command == "pull");
        txt::ApplyOutcome(store, outcome);
        for (const std::string& skipped : outcome.skipped)
            std::fprintf(stderr, "跳过服务器上的 %s：不是本程序的文件，或已损坏\n", skipped.c_str());
        std::printf("%s\t%zu\n", command == "push" ? "pushed" : "pulled", books.size());
        return 0;
    } catch (const txt::DavError& error) {
        if (command == "status") std::printf("connection\tfailed\n");
        std::fprintf(stderr, "同步失败：%s\n", error.what());
        return 1;
    }
}

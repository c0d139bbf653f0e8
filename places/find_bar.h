// The find bar over the text view: a query, the hits of the whole book listed as they come in
// (each with its chapter and a few characters around it), next and previous. The search runs on a
// thread of its own; a new query cancels the one before. With 简繁通搜 checked, or while the book
// is shown in another script, a word typed in either script is found.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "reader/book_search.h"
#include "settings/options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace txt {

class ScriptConverter;

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr, OptionStore store = OptionStore::ForRun());
    ~FindBar() override;

    // The book to search (it must stay unchanged until the next call or Stop), and how a hit's
    // chapter is named.
    void SetBook(std::string_view bookText, std::function<QString(std::size_t offset)> chapterTitle);
    // Ends a running search and forgets the book (before the book's text changes).
    void Stop();

    // Shows the bar with the focus in its query, the query selected.
    void Open();
    void Close();
    // Searches the book for the query (text-model bytes); an empty one clears the list.
    void Search(const QString& query);
    // The script the book is shown in (nullptr: its own). While it is shown in another, a word
    // is found in either script, as on screen, and the listed text is shown converted.
    void SetShownConverter(std::shared_ptr<const ScriptConverter> converter);
    // Where OpenCC's data is read from (its installed folder when empty).
    void SetScriptDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
    // Whether the running search finds the word in either script.
    bool AnyScript() const;
    QCheckBox* AnyScriptBox() const { return anyScript_; }
    // Where Next and Previous start when no hit is current yet (the reading place).
    void SetOrigin(std::function<std::size_t()> origin) { origin_ = std::move(origin); }
    // The next hit after the current one (the first at or after the origin when none is current),
    // or the one before; false when there is none.
    bool Next();
    bool Previous();

    bool Running() const { return running_; }
    const std::vector<SearchHit>& Hits() const { return hits_; }
    bool Capped() const { return capped_; }
    int Current() const { return current_; }
    QLineEdit* Edit() const { return edit_; }
    QListWidget* List() const { return list_; }
    QString Status() const;

signals:
    // The user asked for a hit: show it selected.
    void GoTo(SearchHit hit);
    // A search ended (or was capped) with every hit listed.
    void Finished();
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Block {
        std::vector<SearchHit> hits;
        std::vector<std::string> contexts;
    };
    void Receive(unsigned generation, Block block);
    void Done(unsigned generation, SearchOutcome outcome);
    void ScriptsUnavailable(const QString& reason);
    // Reads OpenCC's tables ahead of the first search that needs them.
    void PreloadScripts();
    void UpdateAnyScriptBox();
    void Choose(int index);
    void ShowStatus();

    QLineEdit* edit_ = nullptr;
    QCheckBox* anyScript_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* list_ = nullptr;
    std::string_view book_;
    std::function<QString(std::size_t)> chapterTitle_;
    std::function<std::size_t()> origin_;
    OptionStore store_;
    std::shared_ptr<const ScriptConverter> shown_;
    std::string dataFolder_;
    QString scriptsMissing_;  // why the word cannot be found in either script (OpenCC's data)
    QString titleShown_[2];   // the last chapter title listed and how it is shown
    std::jthread worker_;
    std::jthread preload_;
    unsigned generation_ = 0;
    std::vector<SearchHit> hits_;
    int current_ = -1;
    bool running_ = false;
    bool capped_ = false;
    bool searched_ = false;
};

}  // namespace txt

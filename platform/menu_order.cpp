// The order of the items in the reader's menus, in one place: groups as a reader would look
// for them, separated from each other. Items of the original design keep their places; a
// feature's items are named here, never placed by the feature itself.
#include <array>
#include <string_view>

#include "platform/menu_registry.h"

namespace txt {

namespace {

struct MenuOrder {
    std::string_view menu;
    // Groups of item object names, in order; an empty name ends a group.
    std::initializer_list<std::string_view> items;
};

// 文件: opening and saving, then the books one comes back to, then leaving.
// 查看: the look of the text; the ways to read (full text, continuous, scrolling, full screen);
// finding one's place; the text itself (script, chapter rules); listening; the discreet mode;
// the settings dialog last.
// The tray menu: showing, the download window, About, the discreet mode and listening; leaving.
const MenuOrder kOrders[] = {
    {"File1", {"Open1", "Save1", "SaveClean1", "Recent1", "Reopen1", "mniM2", "", "Exit1"}},
    {"V1",
     {"F1", "B1", "",                                                   //
      "A3", "Continuous1", "AutoScroll1", "FullScreen1", "",           //
      "Find1", "GoTo1", "AddMark1", "Marks1", "",                      //
      "Script1", "ChapterRules1", "Cleaning1", "",                     //
      "ReadAloud1", "StopReading1", "ReadFaster1", "ReadSlower1", "SleepTimer1", "",  //
      "Discreet1", "",                                                 //
      "Settings1"}},
    {"PopupMenu1", {"S1", "D3", "A2", "Discreet2", "ReadAloud2", "StopReading2", "SleepTimer2", "", "X1"}},
};

}  // namespace

bool MenuRegistry::PlaceOf(std::string_view menu, std::string_view item, Place& place)
{
    for (const MenuOrder& order : kOrders) {
        if (order.menu != menu) continue;
        int group = 0;
        int rank = 0;
        for (std::string_view name : order.items) {
            if (name.empty()) {
                ++group;
                continue;
            }
            if (name == item) {
                place = {group, rank};
                return true;
            }
            ++rank;
        }
        return false;
    }
    return false;
}

}  // namespace txt

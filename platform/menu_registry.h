// The menus of a window as a registry: a feature adds its items by the menu's name, and each
// item lands where one order, written down in menu_order.cpp, puts it, with a separator
// between groups. Features never look for each other's items to find their place.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <string_view>

class QAction;
class QMenu;

namespace txt {

class MenuRegistry {
public:
    // A menu by its object name ("File1", "V1", "PopupMenu1", ...).
    void AddMenu(QMenu* menu);
    QMenu* Menu(std::string_view name) const;

    // Puts an action (or a submenu's action) into the named menu at its place in the order;
    // an item the order does not name goes at the end of its menu's last group. Returns it.
    QAction* Add(std::string_view menu, QAction* action);
    QAction* AddSubmenu(std::string_view menu, QMenu* submenu);

    // Where an item stands in its menu's order: group and rank; none for an item not named.
    struct Place {
        int group = 0;
        int rank = 0;
    };
    static bool PlaceOf(std::string_view menu, std::string_view item, Place& place);

private:
    void Arrange(QMenu* menu) const;
    std::map<std::string, QMenu*, std::less<>> menus_;
};

}  // namespace txt

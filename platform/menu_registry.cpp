#include "platform/menu_registry.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <climits>
#include <vector>

namespace txt {

void MenuRegistry::AddMenu(QMenu* menu)
{
    menus_[menu->objectName().toStdString()] = menu;
    Arrange(menu);
}

QMenu* MenuRegistry::Menu(std::string_view name) const
{
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

QAction* MenuRegistry::Add(std::string_view menuName, QAction* action)
{
    QMenu* menu = Menu(menuName);
    if (!menu) return action;
    menu->addAction(action);
    Arrange(menu);
    return action;
}

QAction* MenuRegistry::AddSubmenu(std::string_view menuName, QMenu* submenu)
{
    QAction* action = submenu->menuAction();
    if (action->objectName().isEmpty()) action->setObjectName(submenu->objectName());
    return Add(menuName, action);
}

void MenuRegistry::Arrange(QMenu* menu) const
{
    // The items in the order's places, separators of our own between groups; the order's own
    // items keep their relative order, unnamed ones stay behind in the order they came.
    const std::string menuName = menu->objectName().toStdString();
    struct Item {
        QAction* action;
        Place place;
        int arrival;
    };
    std::vector<Item> items;
    int arrival = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            if (action->property("txtGroupSeparator").toBool()) {
                menu->removeAction(action);
                action->deleteLater();
            }
            continue;  // a separator of the window's own design stays where it is
        }
        Place place{INT_MAX, INT_MAX};
        if (!PlaceOf(menuName, action->objectName().toStdString(), place)) place = {INT_MAX - 1, INT_MAX};
        items.push_back({action, place, arrival++});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.place.group != b.place.group) return a.place.group < b.place.group;
        return a.place.rank < b.place.rank;
    });
    for (const Item& item : items) menu->removeAction(item.action);
    // Separators of the design are gone from the list by now only when they were ours.
    for (QAction* action : menu->actions())
        if (action->isSeparator()) menu->removeAction(action);
    int group = -1;
    for (const Item& item : items) {
        const int itemGroup = item.place.group == INT_MAX - 1 ? group : item.place.group;
        if (group >= 0 && itemGroup != group) {
            QAction* separator = menu->addSeparator();
            separator->setProperty("txtGroupSeparator", true);
        }
        group = itemGroup;
        menu->addAction(item.action);
    }
}

}  // namespace txt

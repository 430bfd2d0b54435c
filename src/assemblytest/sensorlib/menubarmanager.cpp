/*
 * Creates menus, submenus and actions by title and records them in two lists. A parent must be
 * made before its children, as a call naming an unknown parent does nothing.
 */
#include "menubarmanager.h"

MenuBarManager::MenuBarManager(QMenuBar *target, QWidget *parent)
    : QMenuBar(parent), menuBar(target != nullptr ? target : this)
{
}

// Deleting a menu deletes its actions too, so those in madeActions must not be deleted again.
MenuBarManager::~MenuBarManager() { qDeleteAll(menus); }

QMenu *MenuBarManager::menuTitled(const QString &title) const
{
    // Submenus are in this list as well, so they can be parents in turn.
    for (QMenu *menu : menus)
        if (menu->title() == title)
            return menu;
    return nullptr;
}

void MenuBarManager::slot_AddMenu(QString menuName)
{
    auto *menu = new QMenu(menuName);
    menus.append(menu);
    menuBar->addMenu(menu);
}

void MenuBarManager::slot_AddSubMenuToMenu(QString menuName, QString parentName)
{
    QMenu *parentMenu = menuTitled(parentName);
    if (parentMenu == nullptr)
        return;
    auto *menu = new QMenu(menuName);
    menus.append(menu);
    parentMenu->addMenu(menu);
}

void MenuBarManager::slot_AddActionToMenu(QString actionName, QString parentMenuName)
{
    QMenu *menu = menuTitled(parentMenuName);
    if (menu == nullptr)
        return;
    auto *action = new QAction(actionName, menu);
    action->setObjectName(actionName);
    madeActions.append(action);
    menu->addAction(action);
}

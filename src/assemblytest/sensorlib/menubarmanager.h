/* Builds a menu bar from names: top-level menus, submenus and actions found by their parent's
   title (the first menu made with that title). */
#ifndef RUVO_SENSORLIB_MENUBARMANAGER_H
#define RUVO_SENSORLIB_MENUBARMANAGER_H

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>

class MenuBarManager : public QMenuBar {
    Q_OBJECT

public:
    /* Top-level menus go to the given bar, or to the manager itself when none is given. */
    explicit MenuBarManager(QMenuBar *target = nullptr, QWidget *parent = nullptr);
    ~MenuBarManager() override;

    const QList<QMenu *> &getMenus() const { return menus; }
    const QList<QAction *> &getActions() const { return madeActions; }

public slots:
    void slot_AddMenu(QString menuName);
    void slot_AddSubMenuToMenu(QString menuName, QString parentName);
    void slot_AddActionToMenu(QString actionName, QString parentMenuName);

private:
    QMenu *menuTitled(const QString &title) const;

    QMenuBar *menuBar;
    QList<QMenu *> menus;     // made without parents, so the manager deletes them
    QList<QAction *> madeActions; // children of their menus
};

#endif

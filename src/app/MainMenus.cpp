/*
 * Builds the program's pop-up menus and their items, each menu parented to the owner widget and
 * each item given an object name so that it can be found by name. Items that sit straight under
 * their menu's top are made in the constructor's initializer list. Items that must follow a
 * separator are left null there and made in the body, after the separator is added. The tray's
 * first item and the failed row's mend item are set bold.
 */
#include "app/MainMenus.h"

#include <QMenu>
#include <QWidget>

namespace mervantic {

namespace {

// Parented to `owner`, so Qt deletes the menu along with the owner widget.
QMenu* makeMenu(QWidget* owner, const char* name) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Menu items keep the names their menu entries had in the original design.
QAction* addItem(QMenu* menu, const char* name, const char* text) {
    // The menu makes and owns the action, and it is appended after whatever the menu already
    // holds.
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

} // namespace

// Members are initialized in the header's declaration order, so each menu exists before the items
// declared after it are added. The members set to nullptr here come after a separator and are
// filled in the body, where that order can be kept.
MainMenus::MainMenus(QWidget* owner)
    : QObject(owner)
    , main(makeMenu(owner, "MainMenu"))
    , help(addItem(main, "mnuHelp", "&Help"))
    , about(addItem(main, "mnuAbout", "&About"))
    , textFonts(addItem(main, "mnuFonts", "&Text Fonts"))
    , showRawData(addItem(main, "mnuShowData", "&Show POP3 Data In Pop-Up Window"))
    , addByAddress(addItem(main, "mnuAddByAddress", "Add Account By &E-Mail Address..."))
    , soundAfterQuiet(addItem(main, "mnuSoundAfterQuiet", "Sound When Do &Not Disturb Ends"))
    , quietHours(addItem(main, "mnuQuietHours", "&Quiet Hours..."))
    , mailList(makeMenu(owner, "MailListMenu"))
    , checkAll(addItem(mailList, "mnuCheckAll", "Check All"))
    , uncheckAll(addItem(mailList, "mnuUnCheckAll", "Un-Check All"))
    , checkAllForUser(nullptr)
    , uncheckAllForUser(nullptr)
    , readMail(nullptr)
    , messageRow(makeMenu(owner, "MessageRowMenu"))
    , failedRow(makeMenu(owner, "FailedRowMenu"))
    , mend(addItem(failedRow, "mnuMend", "Mend"))
    , accountSettings(addItem(failedRow, "mnuFailedAccountSettings", "Account &Settings..."))
    , checkAgain(addItem(failedRow, "mnuCheckAgain", "&Check Mail Again"))
    , account(makeMenu(owner, "AccountMenu"))
    , moveUp(addItem(account, "mnuMoveUp", "Move &Up"))
    , moveDown(addItem(account, "mnuMovedown", "Move &Down"))
    , moveToTop(addItem(account, "mnuToTop", "Move To &Top"))
    , moveToBottom(addItem(account, "mnuToBot", "Move To &Bottom"))
    , deleteSelected(nullptr)
    , changePassword(nullptr)
    , copyToBoxes(nullptr)
    , changeToBoxes(nullptr)
    , trustCertificate(nullptr)
    , signIn(nullptr)
    , accountWindow(nullptr)
    , accountByAddress(nullptr)
    , tray(makeMenu(owner, "mnuTrayIconPop1"))
    , trayOpen(addItem(tray, "mnuTrayIcoShow", "Open"))
    , trayClose(addItem(tray, "mnuTrayIcoExit", "Close"))
    , trayHideMenu(addItem(tray, "mnuTrayHideMenu", "Hide Menu")) {
    // Checkable items report their on or off state with `toggled`.
    showRawData->setCheckable(true);
    soundAfterQuiet->setCheckable(true);
    mailList->addSeparator();
    // The separator has to be added first, because menu entries show in the order they are added.
    checkAllForUser = addItem(mailList, "mnuCheckAllForUser", "Check All For User");
    uncheckAllForUser = addItem(mailList, "mnuUnCheckAllForUser", "Un-Check All For User");
    mailList->addSeparator();
    readMail = addItem(mailList, "mnuReadMail", "&Read Mail");
    // The same action now sits in two menus, so either menu triggers the one `readMail` signal.
    messageRow->addAction(readMail);
    messageRow->setDefaultAction(readMail);
    account->addSeparator();
    deleteSelected = addItem(account, "mnuDelete", "Delete &Selected User (Disregards CheckBox)");
    account->addSeparator();
    changePassword = addItem(account, "mnuChangePass", "Enter New Password For Selected Item");
    account->addSeparator();
    copyToBoxes = addItem(account, "mnuCopyToBoxes", "Copy Selected Item To The Boxes");
    changeToBoxes = addItem(account, "mnuChangeToBoxes", "Change Selected Item To The Boxes");
    trustCertificate = addItem(account, "mnuTrustCertificate", "Trust This Certificate");
    signIn = addItem(account, "mnuSignIn", "Sign-In (Password Or OAuth2)...");
    accountWindow = addItem(account, "mnuAccountSettings", "Account Settings...");
    account->addSeparator();
    accountByAddress = addItem(account, "mnuAccountByAddress", "Add Account By &E-Mail Address...");
    // "Open" is what a double click on the icon does too, as the first item of a failed row's
    // menu is what Enter does on it.
    QFont bold = trayOpen->font();
    // `bold` is a copy, so setting it bold changes neither action until it is set on them.
    bold.setBold(true);
    trayOpen->setFont(bold);
    mend->setFont(bold);
    failedRow->setDefaultAction(mend);
}

} // namespace mervantic

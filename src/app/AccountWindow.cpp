/*
 * Builds a separate, scrolling settings window for one account and keeps it in step with the
 * stored settings. showFor binds the window to an account id and fills it. refresh rereads the
 * title, the last-check text, the protocol, security, certificates, per-account choices and login
 * delay from the shared parts whenever something may have changed. User actions go to the choices
 * or editor parts, and their completion callbacks refresh only if the window still shows the same
 * account id. The account's row is found again by id on each use, and a server change replaces the
 * id. Server lookup runs in an AccountFinder, whose finished signal delivers the proposal to
 * showProposal.
 */
#include "app/AccountWindow.h"

#include "app/ReturnPressesButton.h"
#include "check/LoginDelays.h"
#include "platform/CertificateFacts.h"
#include "session/AccountChoices.h"
#include "session/AccountEditor.h"
#include "session/Dialogs.h"
#include "signin/KeptSecrets.h"
#include "store/AccountListModel.h"
#include "store/VisibleText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace mervantic {

namespace {

// Each read-out label made here shows plain text, wraps, and lets the user select and copy its
// text by mouse or keyboard.
QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Reasons, certificate names and account names come from outside: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Formats one certificate as a heading, subject, issuer, validity span and fingerprint. A
// certificate not valid now gets a marker after its end date. The fingerprint text is split after
// its first 48 characters onto a second line.
QString certificateLines(const QString& heading, const QByteArray& der) {
    const CertificateFacts facts = CertificateFacts::of(der);
    // Each name is the server's own choice: one visible line each, so that none can pass for
    // the fingerprint.
    return QStringLiteral("%1\nSubject: %2\nIssuer: %3\nValid: %4 To %5%6\nSHA-256:\n%7\n%8")
        .arg(heading, visibleText(facts.subject), visibleText(facts.issuer), facts.validFrom,
             facts.validUntil, facts.validNow ? QString() : QStringLiteral(" (not valid now)"),
             facts.sha256.left(48), facts.sha256.mid(48));
}

} // namespace

// Lays out the page inside a scroll area, then connects each control; the controls show no account
// until showFor fills them.
AccountWindow::AccountWindow(Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_parts(parts) {
    setObjectName(QStringLiteral("frmAccount"));
    setWindowTitle(QStringLiteral("Mervantic - Account Settings"));
    auto* page = new QWidget;
    m_title = plainLabel(page, "LabelAccount");

    auto* lastCheck = new QGroupBox(QStringLiteral("Last Check"), page);
    m_failureText = plainLabel(lastCheck, "LabelLastFailure");
    m_check = button("CommandCheckNow", QStringLiteral("Check Mail Now"));
    auto* lastColumn = new QVBoxLayout(lastCheck);
    lastColumn->addWidget(m_failureText);
    lastColumn->addWidget(m_check, 0, Qt::AlignLeft);

    auto* server = new QGroupBox(QStringLiteral("Server"), page);
    m_protocol = new QComboBox(server);
    m_protocol->setObjectName(QStringLiteral("ComboAccountProtocol"));
    m_protocol->setAccessibleName(QStringLiteral("Protocol"));
    // Each protocol item carries its enum value as data, which followProtocol, useServer and
    // refresh read back by value rather than by position.
    for (const Protocol protocol : {Protocol::Pop3, Protocol::Imap})
        m_protocol->addItem(protocolText(protocol), static_cast<int>(protocol));
    m_protocol->setToolTip(QStringLiteral(
        "POP3: the messages waiting on the server. IMAP: the unread messages of the inbox, "
        "which stay unread. Taken with the server and port."));
    m_server = new QLineEdit(server);
    m_server->setObjectName(QStringLiteral("TextAccountServer"));
    m_server->setAccessibleName(QStringLiteral("Server"));
    m_server->setMaxLength(256);
    m_port = new QLineEdit(server);
    m_port->setObjectName(QStringLiteral("TextAccountPort"));
    m_port->setAccessibleName(QStringLiteral("Port"));
    // At most five characters, digits only; the validator also accepts empty text, so an empty
    // port can reach useServer.
    m_port->setMaxLength(5);
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_useServer = button("CommandUseServer", QStringLiteral("Use This Server And Port"));
    m_proposalText = plainLabel(server, "LabelServerProposal");
    m_findServer = button("CommandFindServer", QStringLiteral("Find The Server For Its Address"));
    m_useProposal = button("CommandUseProposal", QStringLiteral("Use The Proposal"));
    auto* serverForm = new QFormLayout;
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(new QLabel(QStringLiteral("Port"), server));
    serverRow->addWidget(m_port);
    // Wide enough for six zeros plus 16 pixels, one digit more than the box can hold.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(m_protocol);
    protocolRow->addStretch();
    serverForm->addRow(QStringLiteral("Protocol"), protocolRow);
    serverForm->addRow(QStringLiteral("Server"), serverRow);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addWidget(m_useServer);
    serverButtons->addWidget(m_findServer);
    serverButtons->addStretch();
    serverForm->addRow(serverButtons);
    serverForm->addRow(m_proposalText);
    auto* proposalRow = new QHBoxLayout;
    proposalRow->addWidget(m_useProposal);
    proposalRow->addStretch();
    serverForm->addRow(proposalRow);
    server->setLayout(serverForm);

    auto* security = new QGroupBox(QStringLiteral("Security"), page);
    m_security = new QComboBox(security);
    m_security->setObjectName(QStringLiteral("ComboAccountSecurity"));
    m_security->setAccessibleName(QStringLiteral("Security"));
    // Each security item carries its enum value as data, so refresh and useSecurity find items by
    // value.
    for (const Security choice : kSecurities)
        m_security->addItem(securityText(choice), static_cast<int>(choice));
    m_securityMeaning = plainLabel(security, "LabelSecurityMeaning");
    m_useSecurity = button("CommandUseSecurity", QStringLiteral("Use This Security"));
    m_unencrypted =
        button("CommandUnencrypted", QStringLiteral("Check Without Encryption, As Before..."));
    auto* securityColumn = new QVBoxLayout(security);
    securityColumn->addWidget(m_security);
    securityColumn->addWidget(m_securityMeaning);
    auto* securityButtons = new QHBoxLayout;
    securityButtons->addWidget(m_useSecurity);
    securityButtons->addWidget(m_unencrypted);
    securityButtons->addStretch();
    securityColumn->addLayout(securityButtons);

    auto* certificate = new QGroupBox(QStringLiteral("Certificate"), page);
    m_certificate = plainLabel(certificate, "LabelCertificate");
    m_trust = button("CommandTrustCertificate", QStringLiteral("Trust This Certificate"));
    m_forget = button("CommandForgetTrust", QStringLiteral("Forget The Trusted Certificate"));
    auto* certificateColumn = new QVBoxLayout(certificate);
    certificateColumn->addWidget(m_certificate);
    auto* certificateButtons = new QHBoxLayout;
    certificateButtons->addWidget(m_trust);
    certificateButtons->addWidget(m_forget);
    certificateButtons->addStretch();
    certificateColumn->addLayout(certificateButtons);

    auto* signIn = new QGroupBox(QStringLiteral("Sign-In"), page);
    m_signInText = plainLabel(signIn, "LabelSignIn");
    m_password = new QLineEdit(signIn);
    m_password->setObjectName(QStringLiteral("TextNewPassword"));
    m_password->setAccessibleName(QStringLiteral("New Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(62);
    m_changePassword = button("CommandNewPassword", QStringLiteral("Enter New Password"));
    m_signIn = button("CommandAccountSignIn", QStringLiteral("Sign-In..."));
    m_signIn->setAccessibleName(QStringLiteral("Sign-In"));
    auto* signInForm = new QFormLayout;
    signInForm->addRow(m_signInText);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_changePassword);
    signInForm->addRow(QStringLiteral("New Password"), passwordRow);
    signInForm->addRow(m_signIn);
    signIn->setLayout(signInForm);

    m_loginDelay = plainLabel(page, "LabelLoginDelay");
    m_handOnly =
        new QCheckBox(QStringLiteral("Leave It Out Of Timed Checks (Check It By Hand Only)"), page);
    m_handOnly->setObjectName(QStringLiteral("CheckHandChecksOnly"));
    m_readEvery = new QCheckBox(QStringLiteral("Read Every Message At Each Check"), page);
    m_readEvery->setObjectName(QStringLiteral("CheckReadEveryMessage"));
    m_readEvery->setToolTip(
        QStringLiteral("For a server whose message ids (UIDL) change between checks: each check "
                       "then reads every message's headers, as slow as that is far away."));
    auto* reading = new QGroupBox(QStringLiteral("Read Its Mail In"), page);
    m_readIn = new QComboBox(reading);
    m_readIn->setObjectName(QStringLiteral("ComboReadMailIn"));
    m_readIn->addItem(QStringLiteral("As Mervantic Decides (Web Mail Of A Known Provider, Else "
                                     "The Mail Client)"),
                      static_cast<int>(ReadMailIn::Kind::Default));
    m_readIn->addItem(QStringLiteral("The Desktop's Mail Client"),
                      static_cast<int>(ReadMailIn::Kind::MailClient));
    m_readIn->addItem(QStringLiteral("A Web Page"), static_cast<int>(ReadMailIn::Kind::WebPage));
    m_readIn->addItem(QStringLiteral("A Command"), static_cast<int>(ReadMailIn::Kind::Command));
    m_readIn->setAccessibleName(QStringLiteral("Read Its Mail In"));
    // Its longest choice would widen the window past its opening size: the list shows it whole.
    m_readIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_readIn->setMinimumContentsLength(24);
    m_readTarget = new QLineEdit(reading);
    m_readTarget->setObjectName(QStringLiteral("TextReadMailTarget"));
    m_readTarget->setAccessibleName(QStringLiteral("Web page or command"));
    m_readTarget->setMaxLength(1024);
    auto* readingForm = new QFormLayout;
    readingForm->addRow(m_readIn);
    readingForm->addRow(QStringLiteral("Page Or Command"), m_readTarget);
    reading->setLayout(readingForm);
    m_sound = new QLineEdit(page);
    m_sound->setObjectName(QStringLiteral("TextNewMailSound"));
    m_sound->setAccessibleName(QStringLiteral("Its own new-mail sound"));
    m_sound->setPlaceholderText(QStringLiteral("The program's sound"));
    m_sound->setMaxLength(1024);
    auto* chooseSound = button("CommandChooseSound", QStringLiteral("Choose..."));
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(new QLabel(QStringLiteral("Its Own New-Mail Sound"), page));
    soundRow->addWidget(m_sound, 1);
    soundRow->addWidget(chooseSound);
    m_close = button("CommandCloseAccount", QStringLiteral("Close"));

    auto* column = new QVBoxLayout(page);
    column->addWidget(m_title);
    for (QWidget* group : {static_cast<QWidget*>(lastCheck), static_cast<QWidget*>(server),
                           static_cast<QWidget*>(security), static_cast<QWidget*>(certificate),
                           static_cast<QWidget*>(signIn)})
        column->addWidget(group);
    column->addWidget(m_loginDelay);
    column->addWidget(m_handOnly);
    column->addWidget(m_readEvery);
    column->addWidget(reading);
    column->addLayout(soundRow);
    column->addWidget(m_close, 0, Qt::AlignRight);
    column->addStretch();
    // Every control stays reachable, however small the window or large the font: it scrolls.
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Opening size before showFor's one-time fit to the contents.
    resize(520, 560);

    connect(m_useServer, &QPushButton::clicked, this, [this] { useServer(); });
    connect(m_server, &QLineEdit::returnPressed, this, [this] { useServer(); });
    connect(m_port, &QLineEdit::returnPressed, this, [this] { useServer(); });
    connect(m_findServer, &QPushButton::clicked, this, &AccountWindow::findServer);
    // The button is enabled only once a finding arrives, and m_proposal is checked here as well.
    connect(m_useProposal, &QPushButton::clicked, this, [this] {
        if (m_proposal)
            useServer(m_proposal);
    });
    // currentIndexChanged also fires when refresh sets the index, so the meaning follows every
    // change, whether typed or shown.
    connect(m_security, &QComboBox::currentIndexChanged, this, &AccountWindow::showSecurityMeaning);
    // activated fires only on a user choice, so refresh setting the protocol never rewrites the
    // port.
    connect(m_protocol, &QComboBox::activated, this, &AccountWindow::followProtocol);
    connect(m_useSecurity, &QPushButton::clicked, this, &AccountWindow::useSecurity);
    connect(m_unencrypted, &QPushButton::clicked, this, &AccountWindow::goUnencrypted);
    connect(m_trust, &QPushButton::clicked, this, &AccountWindow::trust);
    connect(m_forget, &QPushButton::clicked, this, &AccountWindow::forgetTrust);
    connect(m_changePassword, &QPushButton::clicked, this, &AccountWindow::changePassword);
    connect(m_password, &QLineEdit::returnPressed, this, &AccountWindow::changePassword);
    // Sign-in is requested from the owner by row; an account no longer listed emits nothing.
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        if (const int row = currentRow(); row != 0)
            Q_EMIT signInWanted(row);
    });
    connect(m_check, &QPushButton::clicked, this, &AccountWindow::checkWanted);
    // clicked rather than toggled: refresh's setChecked does not emit clicked, so showing a stored
    // value never writes it back.
    connect(m_handOnly, &QCheckBox::clicked, this,
            [this](bool on) { m_parts.choices.setHandChecksOnly(m_account, on); });
    connect(m_readEvery, &QCheckBox::clicked, this,
            [this](bool on) { m_parts.choices.setReadEveryMessage(m_account, on); });
    // The choice is kept as it is made; the page or the command once its box is left.
    const auto keepReading = [this] {
        const auto kind = static_cast<ReadMailIn::Kind>(m_readIn->currentData().toInt());
        // The target box is enabled only for a web page or a command, the two kinds that use it.
        m_readTarget->setEnabled(kind == ReadMailIn::Kind::WebPage ||
                                 kind == ReadMailIn::Kind::Command);
        // The trimmed target is stored with the kind, even when the box is disabled.
        m_parts.choices.setReadMailIn(m_account, {kind, m_readTarget->text().trimmed()});
    };
    connect(m_readIn, &QComboBox::activated, this, keepReading);
    const auto keepSound = [this] {
        // Stored trimmed; the placeholder tells the user that an empty box means the program's
        // sound.
        m_parts.choices.setNewMailSound(m_account, m_sound->text().trimmed());
    };
    connect(m_sound, &QLineEdit::editingFinished, this, keepSound);
    connect(chooseSound, &QPushButton::clicked, this, [this, keepSound] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Mervantic - New-Mail Sound"), m_sound->text(),
            QStringLiteral("Sounds (*.wav *.oga *.ogg *.flac);;All Files (*)"));
        // An empty path means the dialog was cancelled: the box and the stored sound stay as they
        // were.
        if (chosen.isEmpty())
            return;
        m_sound->setText(chosen);
        keepSound();
    });
    connect(m_readTarget, &QLineEdit::editingFinished, this, keepReading);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes it, as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    returnPressesFocusedButton(this);
}

// Each button is a child of the window, gets an object name, and gives assistive tools its own
// text as its name.
QPushButton* AccountWindow::button(const char* name, const QString& text) {
    auto* made = new QPushButton(text, this);
    made->setObjectName(QString::fromLatin1(name));
    made->setAccessibleName(text);
    return made;
}

// Takes a new check result and clears the server-changed flag, so refresh shows that result rather
// than the changed notice.
void AccountWindow::setLastFailure(const std::optional<AccountFailure>& failure, bool checked) {
    m_failure = failure;
    m_checked = checked;
    m_serverChanged = false;
    refresh();
}

// row is the list's 1-based row, but only the account id is kept, so later calls find the row
// again with currentRow. The method clears the password, stops any search and its proposal, fills
// and shows the window, then focuses the control that acts on the failure's remedy.
void AccountWindow::showFor(int row, const std::optional<AccountFailure>& failure, bool checked) {
    const AccountRow& account = m_parts.accounts.list().at(row);
    m_account = account.id();
    m_failure = failure;
    m_checked = checked;
    m_serverChanged = false;
    m_password->clear();
    m_server->setText(account.server);
    m_port->setText(account.port);
    // A search still running for the previously shown account is cancelled before the new one is
    // shown.
    if (m_finder)
        m_finder->cancel();
    clearProposal();
    refresh();
    showSignIn();
    if (!m_sized) {
        // As large as its controls, as far as the screen allows, so that it opens without scroll
        // bars wherever it can; it scrolls where it cannot.
        m_sized = true;
        // Runs only the first time. Contents of 600 by 900 on a screen with 1920 by 1080 free give
        // a 600 by 900 window; contents 1200 high would be cut to 972 and scroll. The window never
        // shrinks below its current size.
        const QSize content = m_scroll->widget()->sizeHint() + QSize(4, 4);
        // With no screen, or no valid free area, the size stays as constructed.
        const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect();
        if (room.isValid())
            resize(std::min(std::max(content.width(), width()), room.width() * 9 / 10),
                   std::min(std::max(content.height(), height()), room.height() * 9 / 10));
    }
    show();
    raise();
    activateWindow();
    // With no failure the remedy is CheckAgain, which puts focus on Check Mail Now.
    const Remedy remedy = failure ? failure->remedy() : Remedy::CheckAgain;
    focusFor(remedy);
    // A server that does not exist or does not listen: what its domain says is looked up at
    // once, beside the boxes the user corrects meanwhile.
    if (remedy == Remedy::CheckServer && !addressToSearch().isEmpty())
        findServer();
}

// Scans the list by id from row 1 through count, and returns 0 when the account is no longer
// listed; every caller takes 0 as nothing to act on.
int AccountWindow::currentRow() const {
    const AccountList& list = m_parts.accounts.list();
    for (int row = 1; row <= list.count(); ++row) {
        const AccountRow& account = list.at(row);
        if (account.id() == m_account)
            return row;
    }
    return 0;
}

// Rereads every shown value from the shared parts, so it is called after each change that could
// alter them.
void AccountWindow::refresh() {
    const ConnectionSettings& connections = m_parts.connections;
    // If the account has left the list, the title keeps its previous text.
    if (const int row = currentRow(); row != 0) {
        const AccountRow& account = m_parts.accounts.list().at(row);
        m_title->setText(QStringLiteral("%1 (%2 on %3, port %4)")
                             .arg(visibleText(account.displayName), visibleText(account.username),
                                  visibleText(account.server), visibleText(account.port)));
    }
    // What the last check found of this account, and nothing it did not find.
    if (m_serverChanged)
        m_failureText->setText(
            QStringLiteral("Changed since the last check to %1, port %2: press Check Mail Now to "
                           "try it.")
                .arg(visibleText(m_account.server), visibleText(m_account.port)) +
            (m_failure ? QStringLiteral("\nThe last check: ") + visibleLines(m_failure->words())
                       : QString()));
    else if (m_failure)
        m_failureText->setText(remedyWords(m_failure->remedy()) + QStringLiteral(": ") +
                               visibleLines(m_failure->words()));
    else if (m_checked)
        m_failureText->setText(
            QStringLiteral("No failure: the last check read this account to the end."));
    else
        m_failureText->setText(QStringLiteral(
            "Not checked: the last check did not reach this account (it was cancelled, or left "
            "the account alone), or there has been none since Mervantic started."));
    m_protocol->setCurrentIndex(
        m_protocol->findData(static_cast<int>(connections.protocol(m_account))));
    const Security chosen = connections.security(m_account);
    m_security->setCurrentIndex(m_security->findData(static_cast<int>(chosen)));
    showSecurityMeaning();
    // Checking as before the upgrade is offered only where it was so: an account whose security
    // was never chosen and whose first encryption failed.
    m_unencrypted->setVisible(m_failure && m_failure->remedy() == Remedy::TrustOrGoUnencrypted &&
                              chosen != Security::None);

    // Both certificates are looked up by the account's server and port, not by its row.
    const QByteArray offered = m_parts.offered.offered(m_account.server, m_account.port);
    const QByteArray pinned = connections.pinnedCertificate(m_account.server, m_account.port);
    QStringList shown;
    // A refused certificate equal to the trusted one is shown only once, as the trusted one.
    if (!offered.isEmpty() && offered != pinned)
        shown << certificateLines(QStringLiteral("Presented by the server and refused:"), offered);
    if (!pinned.isEmpty())
        shown << certificateLines(QStringLiteral("Trusted by you for this server and port:"),
                                  pinned);
    if (shown.isEmpty())
        shown << QStringLiteral("No certificate was refused since Mervantic started, and none is "
                                "trusted by you: the authorities this computer trusts decide.");
    m_certificate->setText(shown.join(QStringLiteral("\n\n")));
    // Trust is offered only for a refused certificate that differs from the trusted one and is
    // within its validity period now.
    m_trust->setEnabled(!offered.isEmpty() && offered != pinned &&
                        CertificateFacts::of(offered).validNow);
    m_forget->setEnabled(!pinned.isEmpty());

    m_handOnly->setChecked(connections.handChecksOnly(m_account));
    m_readEvery->setChecked(connections.readEveryMessage(m_account));
    const ReadMailIn reading = connections.readMailIn(m_account);
    m_readIn->setCurrentIndex(m_readIn->findData(static_cast<int>(reading.kind)));
    m_readTarget->setText(reading.target);
    m_sound->setText(connections.newMailSound(m_account));
    m_readTarget->setEnabled(reading.kind == ReadMailIn::Kind::WebPage ||
                             reading.kind == ReadMailIn::Kind::Command);
    const int delay = m_parts.loginDelays.delaySeconds(m_account);
    m_loginDelay->setText(
        delay > 0 ? QStringLiteral("The server allows a log-on every %1 minutes (LOGIN-DELAY): "
                                   "timed checks leave it alone until then.")
                        .arg((delay + 59) / 60)
                  : QStringLiteral("The server has asked for no time between log-ons "
                                   "(LOGIN-DELAY)."));
}

// Shows the sign-in method at once, and the stored secret's state once the keyring answers.
void AccountWindow::showSignIn() {
    const SignIn signIn = m_parts.connections.signIn(m_account);
    const QString how = signIn.oauth2()
                            ? QStringLiteral("OAuth2 with %1, application %2.")
                                  .arg(visibleText(signIn.provider),
                                       signIn.clientId.isEmpty() ? QStringLiteral("(none set)")
                                                                 : visibleText(signIn.clientId))
                            : QStringLiteral("Password.");
    m_signInText->setText(how + QStringLiteral(" Asking the desktop keyring..."));
    // Each question gets a number, and a reply is shown only if m_asked has not risen since, so a
    // slow older answer cannot replace a newer one.
    const quint64 asked = ++m_asked;
    const AccountId account = m_account;
    // The keyring may answer after the window is gone.
    m_parts.secrets.describe(
        account, [self = QPointer<AccountWindow>(this), asked, how](const QString& state) {
            if (self && asked == self->m_asked)
                self->m_signInText->setText(how + QLatin1Char(' ') + state);
        });
    // OAuth2 has no password to type: disabling the box and its button also makes changePassword
    // and the ChangePassword focus fall through.
    m_password->setEnabled(!signIn.oauth2());
    m_changePassword->setEnabled(!signIn.oauth2());
}

void AccountWindow::showSecurityMeaning() {
    m_securityMeaning->setText(
        AccountChoices::meaningOf(static_cast<Security>(m_security->currentData().toInt())));
}

void AccountWindow::useSecurity() {
    const auto chosen = static_cast<Security>(m_security->currentData().toInt());
    // The callback keeps the account id from the moment of the call, and does nothing if the
    // window shows another account by the time it runs; the other callbacks below follow the same
    // rule.
    m_parts.choices.chooseSecurity(m_account, chosen, [this, account = m_account] {
        if (!(account == m_account))
            return;
        refresh();
        // What is left to do is to try it.
        m_check->setFocus();
    });
}

void AccountWindow::goUnencrypted() {
    m_parts.choices.goUnencrypted(m_account, [this, account = m_account] {
        if (account == m_account)
            refresh();
    });
}

// Trust goes through the editor by row, so an account no longer listed is left alone.
void AccountWindow::trust() {
    if (const int row = currentRow(); row != 0)
        m_parts.editor.trustCertificate(row, [this, account = m_account] {
            if (account == m_account)
                refresh();
        });
}

void AccountWindow::forgetTrust() {
    m_parts.choices.forgetCertificate(m_account, [this, account = m_account] {
        if (account == m_account)
            refresh();
    });
}

void AccountWindow::changePassword() {
    const int row = currentRow();
    // Row 0 means the account is gone; a disabled button means OAuth2 sign-in.
    if (row == 0 || !m_changePassword->isEnabled())
        return;
    AccountEntry boxes;
    boxes.password = m_password->text();
    m_parts.editor.changePassword(row, boxes);
    // Whatever text the editor leaves in the entry goes back into the box; an empty one is taken
    // as the password kept.
    const bool changed = boxes.password.isEmpty();
    m_password->setText(boxes.password);
    if (changed) {
        // No keyring question: the answer is known, and a late one would overwrite it.
        ++m_asked;
        m_signInText->setText(
            QStringLiteral("Password. The new password is kept; the next check uses it."));
        m_check->setFocus();
    }
}

// Focuses the control that acts on the remedy. Remedies with nothing to act on here, and a
// password change under OAuth2, fall back to Check Mail Now.
void AccountWindow::focusFor(Remedy remedy) {
    switch (remedy) {
    case Remedy::TrustCertificate:
    case Remedy::TrustOrGoUnencrypted:
        m_trust->setFocus();
        return;
    case Remedy::UseTls:
    case Remedy::ChooseSecurity:
        m_security->setFocus();
        return;
    case Remedy::CheckServer:
        m_server->setFocus();
        m_server->selectAll();
        return;
    case Remedy::SignIn:
        m_signIn->setFocus();
        return;
    case Remedy::ChangePassword:
        if (m_password->isEnabled()) {
            m_password->setFocus();
            return;
        }
        break;
    case Remedy::AskAdministrator:
    case Remedy::CheckAgain:
    case Remedy::MendAccount:
        break;
    }
    m_check->setFocus();
}

void AccountWindow::followProtocol() {
    // Only a port that is the other protocol's usual port is swapped: choosing IMAP turns 110 into
    // 143 and 995 into 993, and choosing POP3 does the reverse. port holds the text read before
    // the loop, so one swap cannot trigger the second pair.
    const bool imap = static_cast<Protocol>(m_protocol->currentData().toInt()) == Protocol::Imap;
    // Each protocol's usual ports, plain and TLS: POP3's 110 and 995, IMAP's 143 and 993.
    static const std::pair<const char*, const char*> kUsual[] = {{"110", "143"}, {"995", "993"}};
    const QString port = m_port->text().trimmed();
    for (const auto& [pop3, imapPort] : kUsual) {
        if (port == QLatin1String(imap ? pop3 : imapPort))
            m_port->setText(QLatin1String(imap ? imapPort : pop3));
    }
}

// Takes the proposal's finding if one is given, else the typed server, port and chosen protocol.
// No result means nothing moved, and the window is left as it is.
void AccountWindow::useServer(const std::optional<Finding>& proposal) {
    const int row = currentRow();
    if (row == 0)
        return;
    const std::optional<AccountChoices::Moved> moved =
        proposal ? m_parts.choices.takeProposal(row, *proposal)
                 : m_parts.choices.moveToServer(
                       row, m_server->text(), m_port->text(),
                       static_cast<Protocol>(m_protocol->currentData().toInt()));
    if (!moved)
        return;
    // The server and port are part of the account id, so the id is replaced with the one the move
    // returns; without this, currentRow would no longer find the account.
    m_account = moved->account;
    const bool same = !moved->changed;
    const AccountRow& after = m_parts.accounts.list().at(row);
    // Once set, the changed flag stays until the next check result or showFor, even if a later
    // move changes nothing.
    m_serverChanged = m_serverChanged || !same;
    // The boxes show what the list now holds, which may differ from what was typed.
    m_server->setText(after.server);
    m_port->setText(after.port);
    refresh();
    showSignIn();
    // What the change leaves to do: trust the proposal's certificate, sign in, or check.
    if (proposal && !proposal->untrustedCertificate.isEmpty())
        m_trust->setFocus();
    else if (proposal && !proposal->oauthProvider.isEmpty())
        m_signIn->setFocus();
    else
        m_check->setFocus();
}

// The user name is tried before the display name; the first one with a domain is returned trimmed,
// and otherwise the result is empty.
QString AccountWindow::addressToSearch() const {
    const int row = currentRow();
    if (row == 0)
        return {};
    const AccountRow& account = m_parts.accounts.list().at(row);
    for (const QString& candidate : {account.username, account.displayName}) {
        if (!AccountFinder::domainOf(candidate).isEmpty())
            return candidate.trimmed();
    }
    return {};
}

void AccountWindow::findServer() {
    // Pressing the button while a search runs cancels that search instead of starting another.
    if (m_finder && m_finder->running()) {
        m_finder->cancel();
        return;
    }
    const QString address = addressToSearch();
    if (address.isEmpty()) {
        sayProposal(
            QStringLiteral("Neither the user name nor the account's name is an e-mail address: "
                           "there is no domain to ask. Type the server and port your provider "
                           "gives."));
        return;
    }
    // The finder is made on first use and kept, so its finished signal is connected only once.
    if (!m_finder) {
        m_finder = std::make_unique<AccountFinder>(m_parts.finder);
        connect(m_finder.get(), &AccountFinder::finished, this, &AccountWindow::showProposal);
    }
    // The old proposal is dropped before asking, so Use The Proposal cannot take a stale one.
    m_proposal.reset();
    m_useProposal->setEnabled(false);
    QString why;
    // When find refuses, its reason in why is shown instead of the progress text.
    if (!m_finder->find(address, &why)) {
        sayProposal(why);
        return;
    }
    m_findServer->setText(QStringLiteral("Stop Looking"));
    sayProposal(QStringLiteral("Looking for the server of %1...")
                    .arg(visibleText(AccountFinder::domainOf(address))));
}

// Drops any proposal; when the account has a domain, invites a search for it, and otherwise hides
// the proposal text.
void AccountWindow::clearProposal() {
    m_proposal.reset();
    m_useProposal->setEnabled(false);
    const QString domain = AccountFinder::domainOf(addressToSearch());
    sayProposal(
        domain.isEmpty()
            ? QString()
            : QStringLiteral("%1 may say where its mail is: press Find The Server For Its Address.")
                  .arg(visibleText(domain)));
}

void AccountWindow::showProposal(const std::optional<Finding>& best) {
    // Read before the button's text changes: focus moves to Use The Proposal only if the user was
    // on the find button.
    const bool findFocused = focusWidget() == m_findServer;
    m_findServer->setText(QStringLiteral("Find The Server For Its Address"));
    m_proposal = best;
    m_useProposal->setEnabled(best.has_value());
    const QString domain = AccountFinder::domainOf(addressToSearch());
    if (!best) {
        // No finding: a message appears only after a search with a domain; otherwise the text is
        // cleared and hidden.
        sayProposal(
            m_finder && !domain.isEmpty()
                ? QStringLiteral("Nothing found for %1: type the server and port your provider "
                                 "gives.")
                      .arg(visibleText(domain))
                : QString());
        return;
    }
    QStringList lines;
    lines << QStringLiteral("Proposed for %1 by %2 (%3):")
                 .arg(visibleText(domain), Finding::sourceWords(best->source),
                      visibleText(best->where));
    lines << QStringLiteral("%1, port %2, %3")
                 .arg(visibleText(best->server))
                 .arg(best->port)
                 .arg(securityText(best->security));
    // A proposed user name is listed only when it differs from the account's own.
    if (!best->username.isEmpty() && best->username != m_account.username)
        lines << QStringLiteral("User name: %1").arg(visibleText(best->username));
    if (!best->oauthProvider.isEmpty())
        lines << QStringLiteral("Signs in with %1 (OAuth2).").arg(visibleText(best->oauthProvider));
    if (!best->firstStep.isEmpty())
        lines << QStringLiteral("First: ") + visibleLines(best->firstStep);
    if (!best->warning.isEmpty())
        lines << visibleLines(best->warning);
    if (!best->untrustedCertificate.isEmpty())
        lines << QStringLiteral("Its certificate is not trusted by this computer: review it "
                                "once the proposal is used.");
    sayProposal(lines.join(QLatin1Char('\n')));
    if (findFocused)
        m_useProposal->setFocus();
}

void AccountWindow::sayProposal(const QString& text) {
    m_proposalText->setText(text);
    // No empty line between the buttons when there is nothing to say.
    m_proposalText->setVisible(!text.isEmpty());
}

// The read-outs return whatever text each label shows now.
QString AccountWindow::proposalText() const {
    return m_proposalText->text();
}

QString AccountWindow::failureText() const {
    return m_failureText->text();
}

QString AccountWindow::certificateText() const {
    return m_certificate->text();
}

QString AccountWindow::signInText() const {
    return m_signInText->text();
}

QString AccountWindow::loginDelayText() const {
    return m_loginDelay->text();
}

} // namespace mervantic

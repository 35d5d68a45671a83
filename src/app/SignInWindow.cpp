/*
 * A top-level window for editing one account's sign-in: either a plain password, or OAuth2 with a
 * provider, client ID, client secret and extra scope. showFor loads the account's stored SignIn
 * from the connection settings into the boxes. Save and Sign In write the boxes back through
 * AccountChoices and emit saved. Sign In then starts the AccountSignIn run, whose progress,
 * browserNotOpened and ended signals update the status line, the copyable address row and the
 * button, which reads "Cancel Sign-In" while a run is in progress.
 */
#include "app/SignInWindow.h"

#include "app/ReturnPressesButton.h"
#include "session/AccountChoices.h"
#include "signin/AccountSignIn.h"
#include "signin/Providers.h"
#include "store/VisibleText.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace mervantic {

namespace {
// The two entries of the kind box. The code tests the box's current text against these, so they
// must match the items added.
const QString kPassword = QStringLiteral("Password");
const QString kOAuth2 = QStringLiteral("OAuth2");
} // namespace

SignInWindow::SignInWindow(const ConnectionSettings& connections, AccountChoices& choices,
                           AccountSignIn& signIn, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_connections(connections)
    , m_choices(choices)
    , m_signInRun(signIn)
    , m_title(new QLabel(this))
    , m_kind(new QComboBox(this))
    , m_provider(new QComboBox(this))
    , m_clientId(new QLineEdit(this))
    , m_clientSecret(new QLineEdit(this))
    , m_extraScope(new QLineEdit(this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
    , m_signIn(new QPushButton(QStringLiteral("Sign In"), this))
    , m_status(new QLabel(this))
    , m_address(new QLineEdit(this))
    , m_copy(new QPushButton(QStringLiteral("Copy"), this)) {
    setObjectName(QStringLiteral("frmSignIn"));
    setWindowTitle(QStringLiteral("Mervantic - Sign-In"));
    // Account names and the provider's words are shown as they are, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_kind->setObjectName(QStringLiteral("ComboSignIn"));
    m_kind->addItems({kPassword, kOAuth2});
    m_provider->setObjectName(QStringLiteral("ComboProvider"));
    // Editable, so a provider missing from the list can be typed in as its address.
    m_provider->setEditable(true);
    // The box's text field is what a screen reader meets when the user types into it.
    m_provider->setAccessibleName(QStringLiteral("Provider"));
    m_provider->lineEdit()->setAccessibleName(QStringLiteral("Provider"));
    m_provider->addItems(Providers::oauthNames());
    m_provider->setToolTip(QStringLiteral(
        "Microsoft (Outlook.com, Hotmail, Microsoft 365), Google (Gmail), or another "
        "provider's address (https://...), which tells the rest itself"));
    m_clientId->setObjectName(QStringLiteral("TextClientId"));
    m_clientId->setToolTip(QStringLiteral(
        "The application (client) ID you got when you registered Mervantic with the provider"));
    m_clientSecret->setObjectName(QStringLiteral("TextClientSecret"));
    m_clientSecret->setToolTip(
        QStringLiteral("Google gives a desktop application a client secret too; it is not "
                       "secret, and other providers need none"));
    m_extraScope->setObjectName(QStringLiteral("TextExtraScope"));
    m_extraScope->setToolTip(QStringLiteral(
        "A scope of the provider's own for mail, asked for beside openid and offline_access "
        "(its documentation names it); Microsoft and Google need none"));
    m_save->setObjectName(QStringLiteral("CommandSaveSignIn"));
    m_signIn->setObjectName(QStringLiteral("CommandSignIn"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Sign-In"), m_kind);
    form->addRow(QStringLiteral("Provider"), m_provider);
    form->addRow(QStringLiteral("Application (Client) ID"), m_clientId);
    form->addRow(QStringLiteral("Client Secret (Google)"), m_clientSecret);
    form->addRow(QStringLiteral("Extra Scope (Other Providers)"), m_extraScope);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_signIn);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_title);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(m_status);
    m_address->setObjectName(QStringLiteral("TextSignInAddress"));
    m_address->setAccessibleName(QStringLiteral("Sign-in page address"));
    m_address->setReadOnly(true);
    m_copy->setObjectName(QStringLiteral("CommandCopyAddress"));
    m_copy->setAccessibleName(QStringLiteral("Copy the sign-in page address"));
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_copy);
    column->addLayout(addressRow);
    // The address row starts hidden, since showAddress hides it for an empty address.
    showAddress({});
    column->addStretch();
    resize(460, 260);

    // showFor also calls showKind itself, because setting the text the box already shows emits
    // nothing.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &SignInWindow::showKind);
    // Follows typing as well as picking, so the client ID placeholder tracks whatever provider
    // text is there.
    connect(m_provider, &QComboBox::currentTextChanged, this, &SignInWindow::showBuiltInClient);
    connect(m_save, &QPushButton::clicked, this, [this] {
        save();
        say(QStringLiteral("Saved."));
    });
    // While a sign-in is under way the button ends it: a browser closed half way need not be
    // waited for.
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        if (m_signInRun.running()) {
            m_signInRun.cancel();
            return;
        }
        save();
        showAddress({});
        m_signInRun.start(m_account);
        if (m_signInRun.running())
            m_signIn->setText(QStringLiteral("Cancel Sign-In"));
    });
    connect(&m_signInRun, &AccountSignIn::progress, this, &SignInWindow::say);
    connect(&m_signInRun, &AccountSignIn::browserNotOpened, this, [this](const QUrl& address) {
        showAddress(address);
        m_copy->setFocus();
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_address->text());
        // Appends to the status rather than replacing it, so the instructions already there stay
        // visible.
        say(m_status->text() + QStringLiteral("\nCopied."));
    });
    connect(&m_signInRun, &AccountSignIn::ended, this,
            [this](const AccountId& account, const QString& failure) {
                // An end reported for another account is ignored. showFor cancels such a run when
                // a different account is shown.
                if (!(account == m_account))
                    return;
                m_signIn->setText(QStringLiteral("Sign In"));
                // Enabled again only for OAuth2, matching what showKind gives when no run is in
                // progress.
                m_signIn->setEnabled(m_kind->currentText() == kOAuth2);
                showAddress({});
                // An empty failure text means the sign-in succeeded.
                say(failure.isEmpty()
                        ? QStringLiteral("Signed in. The sign-in is kept in the desktop keyring, "
                                         "and the next check uses it.")
                        : QStringLiteral("The sign-in did not succeed: ") + failure);
            });
    // Comes after every button is created, because it reaches only the buttons the window holds at
    // the call.
    returnPressesFocusedButton(this);
}

void SignInWindow::showFor(const AccountId& account, const QString& displayName) {
    // Showing a different account cancels that account's run; showing the same account again
    // leaves its run going.
    if (m_signInRun.running() && !(account == m_account))
        m_signInRun.cancel();
    m_account = account;
    m_title->setText(QStringLiteral("%1 (%2 on %3, port %4)")
                         .arg(visibleText(displayName), visibleText(account.username),
                              visibleText(account.server), visibleText(account.port)));
    const SignIn signIn = m_connections.signIn(account);
    m_kind->setCurrentText(signIn.oauth2() ? kOAuth2 : kPassword);
    // With no provider stored, the first built-in OAuth name is preselected.
    m_provider->setCurrentText(signIn.provider.isEmpty() ? Providers::oauthNames().first()
                                                         : signIn.provider);
    m_clientId->setText(signIn.clientId);
    m_clientSecret->setText(signIn.clientSecret);
    m_extraScope->setText(signIn.extraScope);
    m_status->clear();
    // Called directly, because setCurrentText emits nothing when the text is already the current
    // one.
    showKind();
    showBuiltInClient();
    show();
    raise();
    activateWindow();
}

void SignInWindow::showAddress(const QUrl& address) {
    // The provider's own address, as the program made it: no markup can come of it.
    m_address->setText(address.toString(QUrl::FullyEncoded));
    // An empty address hides both the address box and the Copy button.
    m_address->setVisible(!address.isEmpty());
    m_copy->setVisible(!address.isEmpty());
}

QString SignInWindow::statusText() const {
    return m_status->text();
}

// Choosing Password returns a default SignIn, so the OAuth boxes' contents are not passed on. The
// text fields are trimmed, and the extra scope is simplified, so runs of inner whitespace become
// single spaces.
SignIn SignInWindow::boxes() const {
    SignIn signIn;
    if (m_kind->currentText() == kOAuth2) {
        signIn.kind = SignIn::Kind::OAuth2;
        signIn.provider = m_provider->currentText().trimmed();
        signIn.clientId = m_clientId->text().trimmed();
        signIn.clientSecret = m_clientSecret->text().trimmed();
        signIn.extraScope = m_extraScope->text().simplified();
    }
    return signIn;
}

void SignInWindow::save() {
    m_choices.setSignIn(m_account, boxes());
    // Emitted only after the choices have taken the new values.
    Q_EMIT saved(m_account);
}

void SignInWindow::showKind() {
    const bool oauth2 = m_kind->currentText() == kOAuth2;
    for (QWidget* box :
         {static_cast<QWidget*>(m_provider), static_cast<QWidget*>(m_clientId),
          static_cast<QWidget*>(m_clientSecret), static_cast<QWidget*>(m_extraScope)})
        box->setEnabled(oauth2);
    // Stays enabled during a run even when Password is chosen, so the run can still be cancelled.
    m_signIn->setEnabled(oauth2 || m_signInRun.running());
}

void SignInWindow::showBuiltInClient() {
    const QString provider = m_provider->currentText().trimmed();
    QString builtIn;
    // The trimmed provider text must equal a known name exactly. If the last such match has a
    // built-in client ID, the placeholder says no ID is needed.
    for (const OAuthEndpoints& known : Providers::oauth())
        if (known.name == provider)
            builtIn = known.builtInClient.id;
    // A build registered with the provider needs nothing typed here.
    m_clientId->setPlaceholderText(
        builtIn.isEmpty() ? QString()
                          : QStringLiteral("Not needed: this build of Mervantic is registered "
                                           "with ") +
                                provider);
}

void SignInWindow::say(const QString& text) {
    // What a provider answered may be in it.
    m_status->setText(visibleLines(text));
}

} // namespace mervantic

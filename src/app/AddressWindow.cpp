/*
 * Finds an account's server from an e-mail address and hands the proposal to whoever set the
 * accept callback. The constructor builds the controls and wires the finder: its progress lines go
 * to the log, each finding replaces the shown proposal with the best so far, and its end restores
 * the Find label and enables "Use This Account". findOrStop starts a search or, while one runs,
 * cancels it. m_proposal is the state these share: showProposal sets it, each new search resets
 * it, and use reads it.
 */
#include "app/AddressWindow.h"

#include "app/ReturnPressesButton.h"
#include "store/VisibleText.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mervantic {

namespace {
// The one button's two labels; findOrStop picks its action from whether the finder is running, not
// from the label.
const QString kFind = QStringLiteral("&Find");
const QString kStop = QStringLiteral("&Stop");
} // namespace

AddressWindow::AddressWindow(AccountFinder::Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_finder(std::move(setup))
    , m_address(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_find(new QPushButton(kFind, this))
    , m_log(new QPlainTextEdit(this))
    , m_fields(new QTreeWidget(this))
    , m_note(new QLabel(this))
    , m_use(new QPushButton(QStringLiteral("&Use This Account"), this))
    , m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    setObjectName(QStringLiteral("frmAddress"));
    setWindowTitle(QStringLiteral("Mervantic - Add Account By E-Mail Address"));
    m_address->setObjectName(QStringLiteral("TextAddress"));
    m_address->setMaxLength(254);
    m_address->setPlaceholderText(QStringLiteral("name@example.org"));
    m_password->setObjectName(QStringLiteral("TextAddressPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(62);
    m_password->setToolTip(
        QStringLiteral("Kept for the account only: nothing is sent to any server while finding"));
    m_find->setObjectName(QStringLiteral("CommandFind"));
    m_find->setDefault(true);
    m_log->setObjectName(QStringLiteral("TextSearchLog"));
    m_log->setReadOnly(true);
    // The log keeps only its last 200 lines; older ones drop off its top.
    m_log->setMaximumBlockCount(200);
    m_log->setAccessibleName(QStringLiteral("What was asked and found"));
    m_fields->setObjectName(QStringLiteral("ListProposal"));
    m_fields->setColumnCount(3);
    m_fields->setHeaderLabels(
        {QStringLiteral("Box"), QStringLiteral("Proposed"), QStringLiteral("Where It Came From")});
    m_fields->setRootIsDecorated(false);
    m_fields->setAccessibleName(QStringLiteral("The proposed account"));
    m_fields->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Provider names, documents' and servers' words: text, never markup.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_use->setObjectName(QStringLiteral("CommandUseAccount"));
    // Stays off until a search ends with a finding, so there is nothing to take before then.
    m_use->setEnabled(false);
    m_close->setObjectName(QStringLiteral("CommandAddressClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("E-Mail &Address"), m_address);
    form->addRow(QStringLiteral("&Password (if it uses one)"), m_password);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(m_find, 0, Qt::AlignBottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_use);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_log, 1);
    layout->addWidget(m_fields, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    resize(560, 440);

    connect(m_find, &QPushButton::clicked, this, &AddressWindow::findOrStop);
    connect(m_address, &QLineEdit::returnPressed, this, &AddressWindow::findOrStop);
    // The password typed once a proposal stands: Return takes the proposal, as its button is
    // the window's main one; before that it searches.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_use->isEnabled())
            use();
        else
            findOrStop();
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // The search is cancelled before the window closes, so it does not keep going behind a
        // closed window.
        m_finder.cancel();
        close();
    });
    connect(m_use, &QPushButton::clicked, this, &AddressWindow::use);
    connect(&m_finder, &AccountFinder::progress, this, &AddressWindow::say);
    connect(&m_finder, &AccountFinder::found, this, [this](const Finding& finding) {
        say(QStringLiteral("Found: ") + finding.server + QStringLiteral(", port ") +
            QString::number(finding.port) + QStringLiteral(" (") +
            Finding::sourceWords(finding.source) + QLatin1Char(')'));
        // The best so far stands in the list while the search goes on.
        showProposal(m_finder.findings().front());
    });
    connect(&m_finder, &AccountFinder::finished, this, &AddressWindow::onFinished);
    returnPressesFocusedButton(this);
}

void AddressWindow::showAndFocus() {
    show();
    raise();
    activateWindow();
    m_address->setFocus();
}

void AddressWindow::use() {
    // With no proposal or no accept callback set, the press does nothing.
    if (!m_proposal || !m_accept)
        return;
    // An account that signs in with a password needs it now; the Sign-In asks for nothing here.
    if (m_proposal->oauthProvider.isEmpty() && m_password->text().trimmed().isEmpty()) {
        say(QStringLiteral("Type the account's password first (where the provider asks for an "
                           "app password, that one)."));
        m_password->setFocus();
        return;
    }
    // The password is cleared only once the account is accepted, so after a refusal the user can
    // correct what was typed.
    if (!m_accept(*m_proposal, m_password->text()))
        return;
    m_password->clear();
    close();
}

void AddressWindow::findOrStop() {
    // A second press while searching stops the search rather than starting another.
    if (m_finder.running()) {
        m_finder.cancel();
        return;
    }
    // The earlier proposal, list, note and log are cleared first, so Use can never take a finding
    // from an earlier address.
    m_proposal.reset();
    m_fields->clear();
    m_note->clear();
    m_use->setEnabled(false);
    m_log->clear();
    QString why;
    // The finder may refuse the address, giving its reason in `why`; then nothing runs and the
    // label stays Find.
    if (!m_finder.find(m_address->text(), &why)) {
        say(why);
        return;
    }
    // find can succeed without a search left running, so the label changes to Stop only while one
    // actually runs.
    if (m_finder.running()) {
        m_find->setText(kStop);
        say(QStringLiteral("Looking for ") + m_address->text().trimmed() +
            QStringLiteral("'s POP3 server..."));
    }
}

void AddressWindow::onFinished(const std::optional<Finding>& best) {
    m_find->setText(kFind);
    // With no finding, the list is emptied and the note points the user to filling in the boxes by
    // hand.
    if (!best) {
        m_fields->clear();
        m_note->setText(QStringLiteral(
            "Nothing was found for this address. Ask the provider for its POP3 server, port "
            "and security, and fill in the boxes of the Configure Usernames page."));
        m_use->setEnabled(false);
        return;
    }
    showProposal(*best);
    // Use is enabled only here, at the search's end, and takes the focus so that Return accepts
    // the proposal.
    m_use->setEnabled(true);
    m_use->setFocus();
}

void AddressWindow::showProposal(const Finding& finding) {
    m_proposal = finding;
    m_fields->clear();
    // One row per field: its name, proposed value and origin, each passed through visibleText; the
    // tool tips repeat value and origin for cells too narrow to show them.
    for (const Finding::Field& field : finding.fields()) {
        auto* item = new QTreeWidgetItem(
            m_fields, {field.name, visibleText(field.value), visibleText(field.origin)});
        item->setToolTip(1, plainToolTip(visibleText(field.value)));
        item->setToolTip(2, plainToolTip(visibleText(field.origin)));
    }
    // The notes are joined in a fixed order (found by trying, untrusted certificate, the finding's
    // warning, the first step), each on its own line.
    QStringList notes;
    if (finding.needsAcceptance)
        notes << QStringLiteral("This server was found by trying its name: it is only "
                                "proposed. Use it only if it is your provider's.");
    if (!finding.untrustedCertificate.isEmpty())
        notes << QStringLiteral("Its certificate is not trusted by this computer: using this "
                                "account shows the certificate for you to review and trust.");
    if (!finding.warning.isEmpty())
        notes << finding.warning;
    if (!finding.firstStep.isEmpty())
        notes << QStringLiteral("First: ") + finding.firstStep;
    m_note->setText(visibleLines(notes.join(QLatin1Char('\n'))));
}

void AddressWindow::say(const QString& line) {
    // Every log line passes through visibleText, like the proposal's cells, before it is shown.
    m_log->appendPlainText(visibleText(line));
}

} // namespace mervantic
